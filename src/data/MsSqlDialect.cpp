/*
 * Builds SQL Server connection settings and T-SQL text for the dialect interface. A connection is
 * set up through configureConnection, which resolves the driver with odbcDriverFor and then calls
 * connectionString and connectOptions. Both of those branch on isMicrosoftDriver, so one
 * configuration yields either Microsoft-driver keywords or FreeTDS keywords. The other methods
 * only return statement text: schema checks against sysobjects and syscolumns, table creation,
 * application locks through sp_getapplock, and paging. Table and column names are pasted into that
 * text, while paging values go through binds.
 */
#include "data/MsSqlDialect.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "data/SettingsTable.h"

namespace {
// The name the program introduces itself with to the server (seen in its session lists).
const QString kAppName = QStringLiteral("ZorirEderer");
// Sent as WSID in both connection-string branches, next to kAppName.
const QString kWorkstationId = QStringLiteral("ZORIREDERER");
const QString kFreeTdsName = QStringLiteral("FreeTDS");
// odbcDriverFor falls back to this path when odbcinst.ini has no FreeTDS section but this library
// file exists; the driver manager then loads the driver by its path.
const QString kFreeTdsLibrary = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");

// ODBC's quoting of a value: braces, with a closing brace doubled.
QString odbcBraced(const QString& value) {
    // For example, a}b;c becomes {a}}b;c}, so the semicolon stays inside the value and the brace
    // is not read as the closing one.
    QString d = value;
    d.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + d + QLatin1Char('}');
}

bool driverInstalled(const QString& name) {
    // ODBCSYSINI moves the driver manager's configuration directory; without it, /etc is read.
    QString dir = qEnvironmentVariable("ODBCSYSINI");
    if (dir.isEmpty()) dir = QStringLiteral("/etc");
    QFile f(dir + QStringLiteral("/odbcinst.ini"));
    // A missing or unreadable file counts as "not registered", which lets odbcDriverFor try the
    // library path.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    const QString section = QLatin1Char('[') + name + QLatin1Char(']');
    // Only section headers are compared, trimmed and without regard to case, so "[freetds]"
    // matches FreeTDS; keys inside sections are not looked at.
    while (!f.atEnd())
        if (QString::fromUtf8(f.readLine()).trimmed().compare(section, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
}  // namespace

QString MsSqlDialect::odbcDriverFor(const DatabaseConfig& cfg) {
    // A configured driver is used as given (trimmed) on every platform.
    if (!cfg.odbcDriver.trimmed().isEmpty()) return cfg.odbcDriver.trimmed();
#ifdef Q_OS_WIN
    // On Windows the default is the system's own driver, which isMicrosoftDriver recognises.
    return QStringLiteral("SQL Server");
#else
    // The registered name is preferred. The path is used only when the name is absent and the
    // library exists; otherwise the name is returned anyway.
    if (!driverInstalled(kFreeTdsName) && QFileInfo::exists(kFreeTdsLibrary))
        return kFreeTdsLibrary;
    return kFreeTdsName;
#endif
}

bool MsSqlDialect::isMicrosoftDriver(const QString& driver) {
    // The whole name must match one of Microsoft's registered driver names, e.g. "ODBC Driver 18
    // for SQL Server"; "FreeTDS" does not match.
    static const QRegularExpression name(
        QStringLiteral("^(ODBC Driver \\d+ for SQL Server|SQL Server Native Client [0-9.]+|"
                       "SQL Native Client|SQL Server)$"),
        QRegularExpression::CaseInsensitiveOption);
    // A driver given as a path is matched on its file name only, so a file named
    // libmsodbcsql-18.so counts as Microsoft's.
    static const QRegularExpression library(QStringLiteral("(msodbcsql|sqlncli|sqlsrv32)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString s = driver.trimmed();
    return name.match(s).hasMatch() || library.match(QFileInfo(s).fileName()).hasMatch();
}

QString MsSqlDialect::connectOptions(const DatabaseConfig& cfg) {
    // FreeTDS gets its packet size as PacketSize in the connection string, so its options are
    // empty. configureConnection has already put the resolved driver into cfg.
    return isMicrosoftDriver(cfg.odbcDriver) ? QStringLiteral("SQL_ATTR_PACKET_SIZE=4096")
                                             : QString();
}

QString MsSqlDialect::connectionString(const DatabaseConfig& cfg) {
    // An empty driver means FreeTDS here. configureConnection fills the driver in first, so this
    // default matters only to direct callers.
    const QString driver =
        cfg.odbcDriver.trimmed().isEmpty() ? kFreeTdsName : cfg.odbcDriver.trimmed();
    if (isMicrosoftDriver(driver)) {
        QStringList p;
        p << QStringLiteral("Driver=") + odbcBraced(driver);
        // Microsoft's syntax puts the port after a comma: server db1 with port 1433 gives
        // Server=db1,1433. A port of 0 or less leaves the driver's default.
        p << QStringLiteral("Server=") + cfg.server +
                 (cfg.port > 0 ? QStringLiteral(",%1").arg(cfg.port) : QString());
        p << QStringLiteral("Database=") + cfg.database;
        p << QStringLiteral("UID=") + cfg.user;
        // Only the driver and the password are braced; server, database and user are written as
        // they are.
        p << QStringLiteral("PWD=") + odbcBraced(cfg.password);
        // Driver 18 encrypts by default and refuses a server without a trusted certificate, so
        // the choice is always written out. An encrypted connection checks the certificate
        // unless the administrator accepts the server's own.
        if (cfg.encrypt) {
            p << QStringLiteral("Encrypt=yes");
            p << QStringLiteral("TrustServerCertificate=") +
                     (cfg.trustServerCertificate ? QStringLiteral("yes") : QStringLiteral("no"));
        } else {
            p << QStringLiteral("Encrypt=no");
        }
        // Single-byte text is translated between the server's code page and the client's.
        p << QStringLiteral("AutoTranslate=yes");
        p << QStringLiteral("APP=") + kAppName;
        p << QStringLiteral("WSID=") + kWorkstationId;
        return p.join(QLatin1Char(';'));
    }
    // An empty tdsVersion in the configuration falls back to the value kept in the settings table.
    const QString tds = cfg.tdsVersion.trimmed().isEmpty() ? Settings::TdsVersion.value()
                                                           : cfg.tdsVersion.trimmed();
    QStringList p;
    p << QStringLiteral("DRIVER=") + odbcBraced(driver);
    p << QStringLiteral("SERVER=") + cfg.server;
    if (cfg.port > 0) p << QStringLiteral("PORT=%1").arg(cfg.port);
    p << QStringLiteral("DATABASE=") + cfg.database;
    p << QStringLiteral("UID=") + cfg.user;
    p << QStringLiteral("PWD=") + odbcBraced(cfg.password);
    p << QStringLiteral("TDS_Version=") + tds;
    p << QStringLiteral("ClientCharset=UTF-8");
    p << QStringLiteral("PacketSize=4096");
    // FreeTDS's own keyword takes require or off; this branch writes no certificate-trust choice.
    p << QStringLiteral("Encryption=") +
             (cfg.encrypt ? QStringLiteral("require") : QStringLiteral("off"));
    p << QStringLiteral("APP=") + kAppName;
    p << QStringLiteral("WSID=") + kWorkstationId;
    return p.join(QLatin1Char(';'));
}

void MsSqlDialect::configureConnection(QSqlDatabase& db, const DatabaseConfig& cfg) const {
    // Works on a copy, so the caller's configuration keeps its own driver field. The resolved
    // driver then decides both the string and the options.
    DatabaseConfig c = cfg;
    c.odbcDriver = odbcDriverFor(cfg);
    db.setDatabaseName(connectionString(c));
    db.setConnectOptions(connectOptions(c));
}

QString MsSqlDialect::lastHourQuery() const {
    // Covers rows sent within the last hour by the server's clock, not the workstation's.
    return QStringLiteral(
        "SELECT GIDENMESAJLOGID,KIMEGITTI FROM GIDENMESAJLOG WHERE GONDERIMZAMANI > dateadd(hh, "
        "-1, getdate())");
}

QString MsSqlDialect::tableExistsQuery(const QString& table) const {
    // type 'U' limits the match to user tables. The name goes unescaped into a quoted literal.
    return QStringLiteral("select 1 from  sysobjects where  id = object_id('%1') and   type = 'U'")
        .arg(table);
}

QString MsSqlDialect::tableIdQuery(const QString& table) const {
    // Returns the id that addColumnStatement takes as tableId.
    return QStringLiteral("SELECT id FROM SYSOBJECTS WHERE name = '") + table + QLatin1Char('\'');
}

QString MsSqlDialect::columnExistsQuery(const QString&, const QString&) const {
    // The add batch tests for the column itself, in the same round trip.
    return {};
}

QString MsSqlDialect::addColumnStatement(const QString& table, const QString& column,
                                         const QString& type, const QString& nullSpec,
                                         const std::optional<QString>& defaultValue,
                                         const QString& tableId) const {
    // For example, table ADRES, column X, type varchar(10), null and tableId 5 give "if not exists
    // (select 1 from syscolumns where name = 'X' AND id = 5) ALTER TABLE ADRES ADD X varchar(10)
    // null". Running it again therefore adds nothing.
    QString s = QStringLiteral("if not exists (select 1 from syscolumns where name = '") + column +
                QStringLiteral("' AND id = ") + tableId + QStringLiteral(")") +
                QStringLiteral(" ALTER TABLE ") + table + QStringLiteral(" ADD ") + column +
                QLatin1Char(' ') + type + QLatin1Char(' ') + nullSpec;
    // WITH VALUES writes the default into existing rows as well, even when the column allows null.
    if (defaultValue)
        s += QStringLiteral(" DEFAULT ") + *defaultValue + QStringLiteral(" WITH VALUES");
    return s;
}

QString MsSqlDialect::columnWidthQuery(const QString& table, const QString& column) const {
    // syscolumns.length is the column's stored size in bytes.
    return QStringLiteral(
               "select length from syscolumns where id = object_id('%1') and name = '%2'")
        .arg(table, column);
}

QString MsSqlDialect::widenColumnStatement(const QString& table, const QString& column,
                                           int width) const {
    // Widening always leaves the column as a nullable varchar, whatever its nullability was
    // before.
    return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 varchar(%3) null")
        .arg(table, column)
        .arg(width);
}

QString MsSqlDialect::createTableStatement(const TableDefinition& table) const {
    QStringList parts;
    for (const ColumnDefinition& k : table.columns) {
        // An identity column keeps its type text alone. The key column gets "not null" and every
        // other column gets "null"; key ID int gives "ID int not null" plus the primary key
        // constraint.
        if (k.type.endsWith(QLatin1String("identity")))
            parts << k.name + QLatin1Char(' ') + k.type;
        else if (k.name == table.key)
            parts << k.name + QLatin1Char(' ') + k.type + QStringLiteral(" not null");
        else
            parts << k.name + QLatin1Char(' ') + k.type + QStringLiteral(" null");
    }
    // A table without a key gets no constraint clause.
    if (!table.key.isEmpty())
        parts << QStringLiteral("constraint %1 primary key (%2)")
                     .arg(table.primaryKeyName(), table.key);
    return QStringLiteral("CREATE TABLE ") + table.name + QStringLiteral(" (") +
           parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList MsSqlDialect::foreignKeyStatements(const TableDefinition& table) const {
    // A table has at most one foreign key; with none, the list is empty.
    if (!table.foreignKey) return {};
    const ForeignKeyDefinition& fk = *table.foreignKey;
    return {QStringLiteral("alter table %1 add constraint %2 foreign key (%3) references %4 (%5)")
                .arg(table.name, fk.name, fk.column, fk.targetTable, fk.targetColumn)};
}

QString MsSqlDialect::identityInsertOnStatement(const QString& table) const {
    return QStringLiteral("SET IDENTITY_INSERT %1 ON").arg(table);
}

QString MsSqlDialect::identityInsertOffStatement(const QString& table) const {
    return QStringLiteral("SET IDENTITY_INSERT %1 OFF").arg(table);
}

// LockTimeout = 0 makes sp_getapplock return at once instead of waiting. Its return code comes
// back as the SONUC row, and a negative value means the lock was not granted.
QString MsSqlDialect::checkLockStatement() const {
    // NOCOUNT only while the procedure runs, so that its inner counts do not come before the
    // result row, and the connection's later statements still report their row counts.
    return QStringLiteral(
        "SET NOCOUNT ON;\n"
        "DECLARE @Sonuc int;\n"
        "EXEC @Sonuc = sp_getapplock @Resource = N'ZorirEderer.Kontrol', @LockMode = N'Exclusive', "
        "@LockOwner = N'Session', @LockTimeout = 0;\n"
        "SET NOCOUNT OFF;\n"
        "SELECT @Sonuc AS SONUC");
}

// The lock is owned by the session, so it must be released on the same connection that took it.
QString MsSqlDialect::checkUnlockStatement() const {
    return QStringLiteral(
        "EXEC sp_releaseapplock @Resource = N'ZorirEderer.Kontrol', @LockOwner = N'Session'");
}

QString MsSqlDialect::databaseIdentityQuery() const {
    // The server's own name (not the alias or address a workstation connects by), the
    // database's name and its unique identifier.
    return QStringLiteral(
        "SELECT CONVERT(nvarchar(128), SERVERPROPERTY('ServerName')) + N'/' + DB_NAME() + N'/' + "
        "CONVERT(nvarchar(36), service_broker_guid) FROM sys.databases WHERE database_id = "
        "DB_ID()");
}

QString MsSqlDialect::columnTypesQuery(const QString& table) const {
    // The base type, so that a column of a user-defined alias type is read by what it holds.
    return QStringLiteral(
               "SELECT c.name, TYPE_NAME(c.system_type_id) FROM sys.columns c WHERE c.object_id "
               "= OBJECT_ID('%1') ORDER BY c.column_id")
        .arg(table);
}

QString MsSqlDialect::storedBytesExpression(const QString& column, const QString& type) const {
    // What a program stored is what the column holds, taken by the server as bytes before any
    // driver converts it: wide text as its UTF-16LE code units (a file loaded into a memo field
    // keeps its bytes there as code units), single-byte text as its code-page bytes, binary as
    // it is.
    const QString t = type.trimmed().toLower();
    // Any other type, such as numbers or dates, gives an empty expression.
    if (t == QLatin1String("image"))
        return QStringLiteral("CAST(%1 AS varbinary(max))").arg(column);
    if (t == QLatin1String("ntext") || t == QLatin1String("nvarchar") ||
        t == QLatin1String("nchar"))
        return QStringLiteral("CAST(CAST(%1 AS nvarchar(max)) AS varbinary(max))").arg(column);
    if (t == QLatin1String("text") || t == QLatin1String("varchar") || t == QLatin1String("char"))
        return QStringLiteral("CAST(CAST(%1 AS varchar(max)) AS varbinary(max))").arg(column);
    return {};
}

// Same as the check lock but on its own resource and with a wait. A negative timeout becomes 0, so
// -5 does not wait at all, while 3000 waits up to three seconds.
QString MsSqlDialect::upgradeLockStatement(int timeoutMs) const {
    return QStringLiteral(
               "SET NOCOUNT ON;\n"
               "DECLARE @Sonuc int;\n"
               "EXEC @Sonuc = sp_getapplock @Resource = N'ZorirEderer.Yukseltme', @LockMode = "
               "N'Exclusive', @LockOwner = N'Session', @LockTimeout = %1;\n"
               "SET NOCOUNT OFF;\n"
               "SELECT @Sonuc AS SONUC")
        .arg(std::max(0, timeoutMs));
}

QString MsSqlDialect::upgradeUnlockStatement() const {
    return QStringLiteral(
        "EXEC sp_releaseapplock @Resource = N'ZorirEderer.Yukseltme', @LockOwner = N'Session'");
}

QString MsSqlDialect::pageClause(qint64 offset, qint64 count, QVariantList& binds) const {
    // The values are appended offset first, then count, to match the two placeholders in order.
    // SQL Server accepts OFFSET only after an ORDER BY.
    binds << offset << count;
    return QStringLiteral(" OFFSET ? ROWS FETCH NEXT ? ROWS ONLY");
}
