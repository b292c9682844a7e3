#include "data/PostgresDialect.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>
#include <cstdlib>

void PostgresDialect::configureConnection(QSqlDatabase& db, const DatabaseConfig& cfg) const {
    db.setHostName(cfg.server);
    if (cfg.port > 0) db.setPort(cfg.port);
    db.setDatabaseName(cfg.database);
    db.setUserName(cfg.user);
    db.setPassword(cfg.password);
}

QStringList PostgresDialect::sessionSetupStatements(const DatabaseConfig&) const {
    // LOCALTIMESTAMP, which the hourly window compares the log's local times with, follows the
    // session's time zone, and that is the server's (often UTC) unless set: the window would be
    // off by hours.
    const QDateTime now = QDateTime::currentDateTime();
    return {timeZoneStatement(QTimeZone::systemTimeZoneId(), now.offsetFromUtc())};
}

QString PostgresDialect::timeZoneStatement(const QByteArray& zoneName, int utcOffsetSeconds) {
    // The name goes into the statement, so only the characters zone names are made of pass.
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_+\\-]*(/[A-Za-z0-9_+\\-]+)*$"));
    const QString zone = QString::fromLatin1(zoneName);
    if (name.match(zone).hasMatch()) return QStringLiteral("SET TIME ZONE '%1'").arg(zone);
    const int minutes = std::abs(utcOffsetSeconds) / 60;
    return QStringLiteral("SET TIME ZONE INTERVAL '%1%2:%3' HOUR TO MINUTE")
        .arg(utcOffsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString PostgresDialect::type(const QString& tsqlType) {
    const QString t = tsqlType.trimmed().toLower();
    if (t == QLatin1String("bit")) return QStringLiteral("smallint");
    if (t == QLatin1String("datetime")) return QStringLiteral("timestamp");
    if (t == QLatin1String("ntext")) return QStringLiteral("text");
    return tsqlType;
}

QString PostgresDialect::lastHourQuery() const {
    // The log holds local times without a zone, so the window is taken in local time as well:
    // the session has the workstation's time zone (set at connect).
    return QStringLiteral(
        "SELECT GIDENMESAJLOGID,KIMEGITTI FROM GIDENMESAJLOG WHERE GONDERIMZAMANI > "
        "LOCALTIMESTAMP - INTERVAL '1 hour'");
}

QVariant PostgresDialect::boundValue(const QVariant& v) const {
    // Qt sends a QDateTime converted to UTC; the columns hold the workstation's local time
    // without a zone, so the local wall-clock text is sent instead.
    if (!v.isNull() && v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return v;
}

QString PostgresDialect::tableExistsQuery(const QString& table) const {
    return QStringLiteral(
               "SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
               "AND table_name = lower('%1') AND table_type = 'BASE TABLE'")
        .arg(table);
}

QString PostgresDialect::tableIdQuery(const QString& table) const {
    return QStringLiteral("SELECT oid FROM pg_class WHERE oid = to_regclass('%1')").arg(table);
}

QString PostgresDialect::columnExistsQuery(const QString& table, const QString& column) const {
    return QStringLiteral(
               "SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() "
               "AND table_name = lower('%1') AND column_name = lower('%2')")
        .arg(table, column);
}

QString PostgresDialect::addColumnStatement(const QString& table, const QString& column,
                                         const QString& typeName, const QString& nullSpec,
                                         const std::optional<QString>& defaultValue,
                                         const QString&) const {
    // A column added with a default shows that default in every existing row.
    QString s = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3 %4")
                    .arg(table, column, type(typeName), nullSpec);
    if (defaultValue) s += QStringLiteral(" DEFAULT ") + *defaultValue;
    return s;
}

QString PostgresDialect::columnWidthQuery(const QString& table, const QString& column) const {
    return QStringLiteral(
               "SELECT character_maximum_length FROM information_schema.columns WHERE "
               "table_schema = current_schema() AND table_name = lower('%1') AND column_name = "
               "lower('%2')")
        .arg(table, column);
}

QString PostgresDialect::widenColumnStatement(const QString& table, const QString& column,
                                             int width) const {
    return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE varchar(%3)")
        .arg(table, column)
        .arg(width);
}

QString PostgresDialect::createTableStatement(const TableDefinition& table) const {
    QStringList parts;
    for (const ColumnDefinition& k : table.columns) {
        if (k.type.endsWith(QLatin1String("identity"))) {
            parts << QStringLiteral("%1 integer GENERATED BY DEFAULT AS IDENTITY").arg(k.name);
        } else if (k.name == table.key) {
            parts << QStringLiteral("%1 %2 NOT NULL").arg(k.name, type(k.type));
        } else {
            parts << k.name + QLatin1Char(' ') + type(k.type) + QStringLiteral(" null");
        }
    }
    if (!table.key.isEmpty())
        parts
            << QStringLiteral("CONSTRAINT %1 PRIMARY KEY (%2)").arg(table.primaryKeyName(), table.key);
    return QStringLiteral("CREATE TABLE ") + table.name + QStringLiteral(" (") +
           parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList PostgresDialect::foreignKeyStatements(const TableDefinition& table) const {
    if (!table.foreignKey) return {};
    const ForeignKeyDefinition& fk = *table.foreignKey;
    return {QStringLiteral("alter table %1 add constraint %2 foreign key (%3) references %4 (%5)")
                .arg(table.name, fk.name, fk.column, fk.targetTable, fk.targetColumn)};
}

QString PostgresDialect::identityCounterStatement(const QString& table, const QString& column) const {
    return QStringLiteral(
               "SELECT setval(pg_get_serial_sequence(lower('%1'), lower('%2')), "
               "COALESCE((SELECT MAX(%2) FROM %1), 0) + 1, false)")
        .arg(table, column);
}

QString PostgresDialect::checkLockStatement() const {
    return QStringLiteral("SELECT pg_try_advisory_lock(%1)").arg(kCheckLockKey);
}

QString PostgresDialect::checkUnlockStatement() const {
    return QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kCheckLockKey);
}

QString PostgresDialect::databaseIdentityQuery() const {
    // The cluster's own identifier, fixed when it was created, and the database's number in it.
    return QStringLiteral(
        "SELECT (SELECT system_identifier FROM pg_control_system())::text || '/' || "
        "d.oid::text FROM pg_database d WHERE d.datname = current_database()");
}

QString PostgresDialect::textEqualsCondition(const QString& column) const {
    // rtrim drops the blanks SQL Server would not see; lower folds case as the database's
    // locale does.
    return QStringLiteral("lower(rtrim(%1)) = lower(rtrim(?))").arg(column);
}

QString PostgresDialect::textNotEmptyCondition(const QString& column) const {
    return QStringLiteral("rtrim(%1) <> ''").arg(column);
}

QString PostgresDialect::columnTypesQuery(const QString& table) const {
    return QStringLiteral(
               "SELECT column_name, data_type FROM information_schema.columns WHERE table_schema "
               "= current_schema() AND table_name = lower('%1') ORDER BY ordinal_position")
        .arg(table);
}

QString PostgresDialect::storedBytesExpression(const QString& column, const QString& type) const {
    // bytea as it is. Text in the database's own encoding, as the server keeps it: the client
    // would otherwise receive it converted to UTF-8 (and a SQL_ASCII database's bytes that are
    // no UTF-8 would not survive that).
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("text") || t == QLatin1String("character varying") ||
        t == QLatin1String("character"))
        return QStringLiteral("convert_to(%1, getdatabaseencoding())").arg(column);
    return {};
}

QString PostgresDialect::upgradeLockStatement(int) const {
    return QStringLiteral("SELECT pg_try_advisory_lock(%1)").arg(kUpgradeLockKey);
}

QString PostgresDialect::upgradeUnlockStatement() const {
    return QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kUpgradeLockKey);
}
