#pragma once

#include "data/SqlDialect.h"

// The embedded SQLite file (demo, evaluation, tests). SQLite accepts SQL Server's type words as
// they are (they only steer its type affinity) and bounds no text width.
class SqliteDialect final : public SqlDialect {
public:
    Kind kind() const override { return Kind::Sqlite; }
    QString qtDriver() const override { return QStringLiteral("QSQLITE"); }
    void configureConnection(QSqlDatabase& db, const DatabaseConfig& cfg) const override;
    QStringList sessionSetupStatements(const DatabaseConfig& cfg) const override;

    // True when the database file has more than one name (hard links).
    static bool hasSeveralNames(const QString& path);
    // SQLite's own date-time text, which its date functions produce and compare with.
    static QString dateTimeText(const QDateTime& dt);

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
    QString columnTypesQuery(const QString& table) const override;
    QString storedBytesExpression(const QString& column, const QString& type) const override;
    QString randomIdentifierExpression() const override {
        return QStringLiteral("lower(hex(randomblob(16)))");
    }
};
