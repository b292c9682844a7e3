#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <memory>

#include "data/AppConfig.h"

// What cannot be written once for all three databases. Everything portable is written once in
// the code that uses it; only catalog queries, column and table creation, the hourly window,
// the stand-in schema's types and value binding differ per server.
class SqlDialect {
public:
    enum class Kind { MsSql, Sqlite, Postgres };

    virtual ~SqlDialect() = default;

    // "mssql", "postgres", "sqlite"; nullptr for anything else.
    static std::unique_ptr<SqlDialect> create(const QString& driver);

    virtual Kind kind() const = 0;
    // Qt's driver name: QODBC, QPSQL, QSQLITE.
    virtual QString qtDriver() const = 0;
    // Puts server, database, login and options on the connection before it is opened.
    virtual void configureConnection(QSqlDatabase& db, const DatabaseConfig& cfg) const = 0;

    // The hourly-cap statement: GIDENMESAJLOGID and KIMEGITTI of the log rows strictly later than
    // the database server's present time less one hour.
    virtual QString sonBirSaatSorgusu() const = 0;

    // A value as it is bound to a statement. SQLite keeps date-times as text in its own form
    // "yyyy-MM-dd HH:mm:ss", which Qt's default binding ("...T...") would not compare with.
    virtual QVariant baglanacakDeger(const QVariant& v) const { return v; }

    // A statement that returns one row when the (own or customs) table exists.
    virtual QString tabloVarSorgusu(const QString& tablo) const = 0;
};
