#pragma once

#include <QSqlRecord>
#include <QVariant>

class QSqlQuery;
class SqliteKomutu;

// The current row of a result read row by row (TDM1::satirSatirOku), whichever way it is read:
// through Qt's driver, or on SQLite through SQLite's own interface. Valid only during the call
// it is handed to.
class SatirGorunumu {
public:
    explicit SatirGorunumu(const QSqlQuery& q) : qt_(&q) {}
    explicit SatirGorunumu(const SqliteKomutu& k) : sqlite_(&k) {}

    // Column i (0-based) of the row.
    QVariant value(int i) const;
    // The row as a record: column names with their values.
    QSqlRecord record() const;

private:
    const QSqlQuery* qt_ = nullptr;
    const SqliteKomutu* sqlite_ = nullptr;
};
