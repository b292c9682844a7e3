#pragma once

#include "data/SqlDialect.h"

// A PostgreSQL server (benchmarks and tests against a real server). Unquoted names fold to lower
// case there, so catalog lookups compare with lower(). Flags are smallint, so that the 0/1
// values the customs program writes and compares stay plain integers.
class PostgresDialect final : public SqlDialect {
public:
    Kind kind() const override { return Kind::Postgres; }
    QString qtDriver() const override { return QStringLiteral("QPSQL"); }
    void configureConnection(QSqlDatabase& db, const DatabaseConfig& cfg) const override;
    QStringList sessionSetupStatements(const DatabaseConfig& cfg) const override;

    // The statement that gives the session the workstation's time zone: by its name, or by its
    // present offset from UTC when the system names it in a form that is no zone name.
    static QString timeZoneStatement(const QByteArray& zoneName, int utcOffsetSeconds);

    // SQL Server's type word as PostgreSQL writes it.
    static QString type(const QString& tsqlType);

    QString textEqualsCondition(const QString& column) const override;
    QString textNotEmptyCondition(const QString& column) const override;
    QString lastHourQuery() const override;
    QVariant boundValue(const QVariant& v) const override;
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
    QString identityCounterStatement(const QString& table, const QString& column) const override;
    QString checkLockStatement() const override;
    QString checkUnlockStatement() const override;
    QString databaseIdentityQuery() const override;

    // The advisory lock's key: the bytes of "ZorKntrl" read as one number, so that it does not
    // meet the keys other programs on the same database might use.
    static constexpr qint64 kCheckLockKey = 6516552854129635948;
    // The upgrade lock's key: the bytes of "ZorYkslt".
    static constexpr qint64 kUpgradeLockKey = 0x5A6F72596B736C74;
    QString columnTypesQuery(const QString& table) const override;
    QString storedBytesExpression(const QString& column, const QString& type) const override;
    QString upgradeLockStatement(int timeoutMs) const override;
    QString upgradeUnlockStatement() const override;
    QString randomIdentifierExpression() const override {
        return QStringLiteral("gen_random_uuid()::text");
    }
};
