#pragma once

#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// A SELECT compiled on an SQLite connection and read through SQLite's own interface. Qt's
// driver turns every column of every row into a value as the row is fetched; a scan over many
// rows that decides by a few columns pays for all of them. Here a column is converted only when
// it is asked for, into the same value Qt's driver gives for it.
//
// The statement belongs to the connection it was compiled on and is dropped before that
// connection closes.
class SqliteStatement {
public:
    // The connection's handle from Qt's SQLite driver; null when the connection has none
    // (another driver, or a driver built with its own copy of SQLite).
    static sqlite3* connectionHandle(const QVariant& driverHandle);

    // Compiles sql on db. Throws DatabaseError with SQLite's own text.
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Whether a value can be bound here as Qt's driver binds it (null, integer, real, text,
    // bytes); others go through Qt's driver.
    static bool canBind(const QVariant& value);
    // Binds the values to the statement's places in order and starts it. Throws DatabaseError.
    void start(const QVariantList& values);
    // The next row; false at the end. Throws DatabaseError with SQLite's own text.
    bool next();
    // Ends the reading: the statement lets go of its read lock and can be run again.
    void finish();
    bool inUse() const { return inUse_; }

    // The current row's column i (0-based) as Qt's driver gives it: integer as qlonglong, real
    // as double, text as QString from UTF-8, bytes as QByteArray, NULL as a null QString.
    QVariant value(int i) const;
    // The current row as a record: column names with their values.
    QSqlRecord record() const;

private:
    [[noreturn]] void fail(int code) const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool inUse_ = false;
};
