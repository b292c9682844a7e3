#pragma once

#include <QList>
#include <QString>
#include <optional>

// A table as the program declares it, with column types written in SQL Server's words
// ("int identity", "varchar(100)", "bit", "datetime", "numeric(18,2)", "ntext"). Each dialect
// turns these words into its own types when it writes the CREATE TABLE statement.
struct ColumnDefinition {
    QString name;
    QString type;
};

struct ForeignKeyDefinition {
    QString name;  // constraint name
    QString column;
    QString targetTable;
    QString targetColumn;
};

struct TableDefinition {
    QString name;
    QList<ColumnDefinition> columns;
    // The primary-key column, under the constraint "PK_" + table name; empty for none.
    QString key;
    // Declared after the table on servers that can alter constraints, inside it on SQLite.
    std::optional<ForeignKeyDefinition> foreignKey;

    QString primaryKeyName() const { return QStringLiteral("PK_") + name; }
};
