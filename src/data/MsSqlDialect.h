#pragma once

#include "data/SqlDialect.h"

// Microsoft SQL Server through Qt's ODBC driver (FreeTDS on Linux). Produces the exact T-SQL the
// production database gets.
class MsSqlDialect final : public SqlDialect {
public:
    Kind kind() const override { return Kind::MsSql; }
    QString qtDriver() const override { return QStringLiteral("QODBC"); }
    void configureConnection(QSqlDatabase& db, const DatabaseConfig& cfg) const override;

    // The ODBC connection string: SQL Server authentication, server (and port), database,
    // no encryption unless asked, and the program's own application and workstation names. The
    // password is enclosed in braces with "}" doubled, so that ";" or "}" in it still connects.
    // Microsoft's drivers get their own keywords (port after a comma, Encrypt, automatic
    // translation of single-byte text); FreeTDS gets its keywords, 4096-byte packets, and a TDS
    // version and client character set under which Turkish text in varchar columns arrives
    // intact.
    static QString connectionString(const DatabaseConfig& cfg);
    // The ODBC connection attributes set before connecting: Microsoft's drivers take the
    // 4096-byte packet size as an attribute, not as a keyword of the string.
    static QString connectOptions(const DatabaseConfig& cfg);
    // True for Microsoft's own SQL Server drivers ("ODBC Driver 18 for SQL Server", "SQL Server
    // Native Client 11.0", the system's "SQL Server"), named or given by their library.
    static bool isMicrosoftDriver(const QString& driver);
    // The ODBC driver to load: the configured one, else FreeTDS by its registered name, else by
    // its library path when the driver manager does not know the name.
    static QString odbcDriverFor(const DatabaseConfig& cfg);

    QString lastHourQuery() const override;
    QString pageClause(qint64 offset, qint64 count, QVariantList& binds) const override;
    QString tableExistsQuery(const QString& table) const override;
    QString tableIdQuery(const QString& table) const override;
    QString columnExistsQuery(const QString& table, const QString& column) const override;
    QString addColumnStatement(const QString& table, const QString& column, const QString& type,
                            const QString& nullSpec, const std::optional<QString>& defaultValue,
                            const QString& tableId) const override;
    QString columnWidthQuery(const QString& table, const QString& column) const override;
    QString widenColumnStatement(const QString& table, const QString& column,
                                int width) const override;
    QString createTableStatement(const TableDefinition& table) const override;
    QStringList foreignKeyStatements(const TableDefinition& table) const override;
    QString identityInsertOnStatement(const QString& table) const override;
    QString checkLockStatement() const override;
    QString checkUnlockStatement() const override;
    QString databaseIdentityQuery() const override;
    QString identityInsertOffStatement(const QString& table) const override;
    QString columnTypesQuery(const QString& table) const override;
    QString storedBytesExpression(const QString& column, const QString& type) const override;
    QString upgradeLockStatement(int timeoutMs) const override;
    QString upgradeUnlockStatement() const override;
    bool upgradeLockWaits() const override { return true; }
    QString randomIdentifierExpression() const override {
        return QStringLiteral("CONVERT(varchar(36), NEWID())");
    }
};
