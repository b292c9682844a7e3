#pragma once

#include <QSqlRecord>
#include <QVariant>

class QSqlQuery;
class SqliteStatement;

// The current row of a result read row by row (TDM1::forEachRow), whichever way it is read:
// through Qt's driver, or on SQLite through SQLite's own interface. Valid only during the call
// it is handed to.
class RowView {
public:
    explicit RowView(const QSqlQuery& q) : qt_(&q) {}
    explicit RowView(const SqliteStatement& k) : sqlite_(&k) {}

    // Column i (0-based) of the row.
    QVariant value(int i) const;
    // The row as a record: column names with their values.
    QSqlRecord record() const;

private:
    const QSqlQuery* qt_ = nullptr;
    const SqliteStatement* sqlite_ = nullptr;
};
