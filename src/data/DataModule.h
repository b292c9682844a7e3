#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "data/AppConfig.h"
#include "data/DatabaseError.h"
#include "data/RowView.h"
#include "data/SqlDialect.h"

class QSqlQuery;
class SqliteStatement;
class StatementCollector;

// The data module: the program's single gateway to the database. It owns the one connection
// and the version values. Every statement goes through exec/readAll, which read results whole,
// or forEachRow, which runs no other statement while its rows are read, so no two result
// sets are ever open on the connection at once.
//
// Statements are compiled once per connection and kept for the next call with the same text
// (compiling is most of the cost of a small query, and on a LAN each preparation is a round
// trip); a new connection starts with none. On SQLite, rows read one at a time come through
// SQLite's own interface, so a scan pays only for the columns it looks at.
class TDM1 {
public:
    TDM1();
    ~TDM1();  // DataModuleDestroy
    TDM1(const TDM1&) = delete;
    TDM1& operator=(const TDM1&) = delete;

    // The program's version and build number, set as the connection is made; the build
    // number is also recorded in SABITLER.ZORIREDERERVERSION.
    QString Uyarlama() const { return version_; }
    QString Derleme() const { return build_; }

    struct CreateResult {
        bool connected = false;    // false: the connection could not be made; start-up ends
        QString upgradeError;  // a failing upgrade statement, with the database's own text
    };

    // "Veritabanı bağlantısı kurulamadı! ...", without the "HATA: " lead-in.
    static QString connectFailedLine();
    // Why the last connection attempt failed, in the driver's words (the password, should the
    // driver quote it, masked); empty after a successful one.
    QString connectError() const { return connectError_; }
    // connectFailedLine() with the reason after it.
    QString connectFailedLineWithReason() const;

    // Version values, connection, then the schema upgrade. A failing upgrade statement stops
    // the upgrade and is returned; start-up goes on.
    CreateResult DataModuleCreate(const DatabaseConfig& cfg);
    // Version values and connection, without the upgrade (tools and tests that drive the
    // upgrade themselves).
    bool connectTo(const DatabaseConfig& cfg);
    // Version values and dialect, and no connection: every statement goes to collector, which
    // records it and answers it from its description of the database. False for an unknown
    // driver. For reading what a run would send to a server no test can reach.
    bool connectToCollector(const DatabaseConfig& cfg, StatementCollector& collector);
    // Opens the connection only (no upgrade): used again after a lost connection.
    bool open();
    // The one reconnect, before a check and after a failed one: a connection the server has
    // dropped since (a restart, a network break) is made again; one that still answers is left
    // as it is. True when the connection was made again here; throws DatabaseError with the
    // reason (also kept in connectError()) when it cannot be.
    bool refreshConnection();
    // The line that says the connection was made again.
    static QString reconnectedText();
    void DataModuleDestroy();

    bool isOpen() const;
    const SqlDialect& dialect() const { return *dialect_; }
    QSqlDatabase connection() const;
    // The connection parameters as given: server, database, login and its password (the only
    // copy the data module keeps).
    const DatabaseConfig& config() const { return cfg_; }

    // Runs a statement and reads every row into memory. Throws DatabaseError.
    QList<QSqlRecord> readAll(const QString& sql, const QVariantList& binds = {}) const;
    // Runs a statement; returns the number of rows affected. Throws DatabaseError.
    int exec(const QString& sql, const QVariantList& binds = {}) const;
    // Runs an INSERT and returns the new identity value where the driver reports it.
    QVariant insert(const QString& sql, const QVariantList& binds = {}) const;

    // Runs a statement and hands its rows to row one at a time, without keeping them; row
    // returns false to stop reading early. row must not run statements of its own (SQL Server
    // keeps one result set open per connection). Throws DatabaseError.
    void forEachRow(const QString& sql, const QVariantList& binds,
                       const std::function<bool(const RowView&)>& row) const;

    void transaction() const;
    void commit() const;
    void rollback() const;

    // Statements sent on this data module's connections so far (transaction control included),
    // for the benchmarks.
    quint64 statementCount() const { return statementCount_; }
    // Of those, the ones whose rows were read through SQLite's own interface.
    quint64 sqliteReadCount() const { return sqliteReadCount_; }

private:
    // Runs sql with its values on the kept compiled statement (compiled now when there is none
    // or it is in use) and returns it; holder keeps it alive meanwhile. Throws DatabaseError.
    QSqlQuery& run(const QString& sql, const QVariantList& binds,
                        std::shared_ptr<QSqlQuery>& holder) const;
    // On SQLite: sql compiled (or the kept one), its values bound and started, read through
    // SQLite's own interface. Null where such a read is not possible (another database, a
    // value Qt's driver binds in its own way); the statement then goes through Qt. Throws
    // DatabaseError.
    std::shared_ptr<SqliteStatement> startSqliteStatement(const QString& sql,
                                                     const QVariantList& binds) const;
    // Drops the kept statements; they belong to the connection that is being closed.
    void dropPrepared() const;

    void setVersionValues(const DatabaseConfig& cfg);

    QString version_;
    QString build_;
    QString connectionName_;
    StatementCollector* collector_ = nullptr;
    DatabaseConfig cfg_;
    std::unique_ptr<SqlDialect> dialect_;
    mutable QHash<QString, std::shared_ptr<QSqlQuery>> prepared_;
    mutable QHash<QString, std::shared_ptr<SqliteStatement>> sqliteStatements_;
    mutable quint64 statementCount_ = 0;
    mutable quint64 sqliteReadCount_ = 0;
    QString connectError_;
};
