#include "data/SqliteDialect.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "os/Platform.h"

namespace {
QString sqliteType(const QString& type) {
    // Memo columns get plain text affinity; every other word keeps the affinity SQLite gives it.
    if (type.compare(QLatin1String("ntext"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("text");
    return type;
}
}  // namespace

QStringList SqliteDialect::sessionSetupStatements(const DatabaseConfig& cfg) const {
    // The hourly count reads the last hour's log rows before every record a scan examines. The
    // log's rows carry whole reports, so past SQLite's small default page cache every count
    // would read the table from disk again.
    //
    // Write-ahead log with NORMAL sync: a commit no longer flushes the disk four times, and
    // readers on other connections do not block the writer. A power loss can at worst lose the
    // last commits, so the last mail's log row may be missing and that mail goes again at the
    // next check; a mail is sent at least once in any case.
    //
    // SQLite finds the write-ahead log by the name the file was opened by: a file with several
    // names (hard links) would get one log per name, and programs opening it by different names
    // would not see each other's commits. Such a file keeps the rollback journal, whose locks
    // belong to the file itself (every program sees the same number of names, so all agree).
    return {QStringLiteral("PRAGMA cache_size = -65536"),
            hasSeveralNames(cfg.path) ? QStringLiteral("PRAGMA journal_mode = DELETE")
                                      : QStringLiteral("PRAGMA journal_mode = WAL"),
            QStringLiteral("PRAGMA synchronous = NORMAL")};
}

bool SqliteDialect::hasSeveralNames(const QString& path) {
    if (path.isEmpty() || path == QLatin1String(":memory:")) return false;
    return Os::hardLinkCount(path) > 1;
}

void SqliteDialect::configureConnection(QSqlDatabase& db, const DatabaseConfig& cfg) const {
    db.setDatabaseName(cfg.path);
    // Another program that fills the queue may hold the write lock for a while: a statement
    // waits for it this long instead of failing at once (Qt's own default is 5 seconds).
    db.setConnectOptions(
        QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qint64(qMax(0, cfg.busyTimeout)) * 1000));
}

QString SqliteDialect::dateTimeText(const QDateTime& dt) {
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString SqliteDialect::lastHourQuery() const {
    // datetime() on the column also reads values another program stored with a "T" or
    // fractional seconds.
    return QStringLiteral(
        "SELECT GIDENMESAJLOGID,KIMEGITTI FROM GIDENMESAJLOG WHERE datetime(GONDERIMZAMANI) > "
        "datetime('now','localtime','-1 hour')");
}

QVariant SqliteDialect::boundValue(const QVariant& v) const {
    if (v.isNull()) return v;
    if (v.typeId() == QMetaType::QDateTime) return dateTimeText(v.toDateTime());
    if (v.typeId() == QMetaType::QDate) return dateTimeText(QDateTime(v.toDate(), QTime(0, 0)));
    return v;
}

QString SqliteDialect::tableExistsQuery(const QString& table) const {
    return QStringLiteral(
               "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '%1' COLLATE NOCASE")
        .arg(table);
}

QString SqliteDialect::tableIdQuery(const QString& table) const {
    return QStringLiteral(
               "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = '%1' "
               "COLLATE NOCASE")
        .arg(table);
}

QString SqliteDialect::columnExistsQuery(const QString& table, const QString& column) const {
    return QStringLiteral("SELECT 1 FROM pragma_table_info('%1') WHERE name = '%2' COLLATE NOCASE")
        .arg(table, column);
}

QString SqliteDialect::addColumnStatement(const QString& table, const QString& column,
                                       const QString& type, const QString& nullSpec,
                                       const std::optional<QString>& defaultValue,
                                       const QString&) const {
    // A column added with a default shows that default in every existing row.
    QString s = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3 %4")
                    .arg(table, column, sqliteType(type), nullSpec);
    if (defaultValue) s += QStringLiteral(" DEFAULT ") + *defaultValue;
    return s;
}

QString SqliteDialect::columnWidthQuery(const QString&, const QString&) const {
    return {};
}

QString SqliteDialect::widenColumnStatement(const QString&, const QString&, int) const {
    return {};
}

QString SqliteDialect::createTableStatement(const TableDefinition& table) const {
    QStringList parts;
    for (const ColumnDefinition& k : table.columns) {
        if (k.type.endsWith(QLatin1String("identity"))) {
            // Only "INTEGER PRIMARY KEY" makes the column the row id that counts up by itself.
            parts << QStringLiteral("%1 INTEGER CONSTRAINT %2 PRIMARY KEY AUTOINCREMENT")
                            .arg(k.name, table.primaryKeyName());
        } else if (k.name == table.key) {
            parts << QStringLiteral("%1 %2 NOT NULL CONSTRAINT %3 PRIMARY KEY")
                            .arg(k.name, sqliteType(k.type), table.primaryKeyName());
        } else {
            parts << k.name + QLatin1Char(' ') + sqliteType(k.type) + QStringLiteral(" null");
        }
    }
    // SQLite cannot add a constraint to an existing table, so the foreign key goes inside.
    if (table.foreignKey) {
        const ForeignKeyDefinition& fk = *table.foreignKey;
        parts << QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4)")
                        .arg(fk.name, fk.column, fk.targetTable, fk.targetColumn);
    }
    return QStringLiteral("CREATE TABLE ") + table.name + QStringLiteral(" (") +
           parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList SqliteDialect::foreignKeyStatements(const TableDefinition&) const {
    return {};
}

QString SqliteDialect::textEqualsCondition(const QString& column) const {
    // NOCASE folds the ASCII letters, which is all the codes hold; rtrim drops the blanks
    // SQL Server would not see.
    return QStringLiteral("rtrim(%1) = rtrim(?) COLLATE NOCASE").arg(column);
}

QString SqliteDialect::textNotEmptyCondition(const QString& column) const {
    return QStringLiteral("rtrim(%1) <> ''").arg(column);
}

QString SqliteDialect::columnTypesQuery(const QString& table) const {
    return QStringLiteral("SELECT name, type FROM pragma_table_info('%1') ORDER BY cid").arg(table);
}

QString SqliteDialect::storedBytesExpression(const QString& column, const QString&) const {
    // A value's own bytes whatever its storage class: a BLOB as it is, a TEXT with the bytes it
    // was stored with (valid UTF-8 or not), which the driver's text reading would repair.
    return QStringLiteral("CAST(%1 AS BLOB)").arg(column);
}
