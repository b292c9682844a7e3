#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

#include "data/AppConfig.h"
#include "data/TableDefinition.h"

// What cannot be written once for all three databases. Everything portable is written once in
// the code that uses it; only catalog queries, column and table creation, the hourly window,
// the stand-in schema's types and value binding differ per server.
//
// Every statement is returned as text so that the SQL Server form, which no test server can run
// here, is checked character for character. Names spliced into these texts are the program's
// own constants; values of other kinds are bound as parameters by the caller.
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
    // Settings of the connection itself, run once right after it opens; they change nothing in
    // the database.
    virtual QStringList sessionSetupStatements(const DatabaseConfig& cfg) const {
        Q_UNUSED(cfg);
        return {};
    }

    // --- Text as SQL Server's usual collation compares it ---
    // The customs database's collation ignores case and trailing blanks: "kgm" is "KGM", "CN "
    // is "CN", and " " is the empty text. The other servers get conditions that compare so too.

    // A condition true when the text column equals the one value bound to its "?".
    virtual QString textEqualsCondition(const QString& column) const {
        return column + QStringLiteral(" = ?");
    }
    // A condition true when the text column holds more than blanks (false for NULL).
    virtual QString textNotEmptyCondition(const QString& column) const {
        return column + QStringLiteral(" <> ''");
    }

    // The hourly-cap statement: GIDENMESAJLOGID and KIMEGITTI of the log rows strictly later than
    // the database server's present time less one hour.
    virtual QString lastHourQuery() const = 0;

    // --- Paging ---

    // The end of a SELECT that ends with ORDER BY (SQL Server takes a page only after one):
    // skips `offset` rows and returns at most `count`. Both values are bound, appended to binds
    // in the clause's order.
    virtual QString pageClause(qint64 offset, qint64 count, QVariantList& binds) const {
        binds << count << offset;
        return QStringLiteral(" LIMIT ? OFFSET ?");
    }

    // A value as it is bound to a statement. SQLite keeps date-times as text in its own form
    // "yyyy-MM-dd HH:mm:ss", which Qt's default binding ("...T...") would not compare with.
    virtual QVariant boundValue(const QVariant& v) const { return v; }

    // A statement that returns one row when the (own or customs) table exists.
    virtual QString tableExistsQuery(const QString& table) const = 0;

    // --- Column upgrade (KolonEkle / KolonEkleVarsayilan) ---

    // Returns a row when an object of that name exists (no object type tested); its first value
    // identifies the table for addColumnStatement.
    virtual QString tableIdQuery(const QString& table) const = 0;
    // Returns a row when the column exists. Empty when addColumnStatement tests that itself.
    virtual QString columnExistsQuery(const QString& table, const QString& column) const = 0;
    // Adds the column; with a default, the default is written into every existing row too.
    // tableId is the first value returned by tableIdQuery, as text.
    virtual QString addColumnStatement(const QString& table, const QString& column, const QString& type,
                                    const QString& nullSpec,
                                    const std::optional<QString>& defaultValue,
                                    const QString& tableId) const = 0;

    // Returns one row whose first value is the declared width of a text column. Empty when the
    // server does not bound text widths (SQLite).
    virtual QString columnWidthQuery(const QString& table, const QString& column) const = 0;
    // Changes a text column to a wider varchar, keeping its contents.
    virtual QString widenColumnStatement(const QString& table, const QString& column,
                                        int width) const = 0;

    // --- Tables ---

    virtual QString createTableStatement(const TableDefinition& table) const = 0;
    // The statements that follow the CREATE TABLE (the foreign key where the server can add it
    // afterwards).
    virtual QStringList foreignKeyStatements(const TableDefinition& table) const = 0;

    // --- One check at a time per database ---

    // Takes the check lock for this connection's session without waiting. Returns one row whose
    // first value says whether it was taken: a Boolean, or a number that is 0 or more when
    // taken. The server drops the lock when the session ends, so a crashed holder blocks nobody
    // for longer than its connection takes to go. Empty when the server keeps no such lock
    // (SQLite: a file lock beside the database does the job).
    virtual QString checkLockStatement() const { return {}; }
    // Gives the lock back; run only by the session that took it.
    virtual QString checkUnlockStatement() const { return {}; }

    // An expression that gives a new random identifier as text of at most 36 characters.
    virtual QString randomIdentifierExpression() const = 0;

    // --- One schema upgrade at a time per database ---

    // Takes the upgrade lock for this connection's session. Returns one row whose first value
    // says whether it was taken, read as for checkLockStatement. With upgradeLockWaits() the
    // statement itself waits up to timeoutMs; otherwise it only tries, and the caller repeats it
    // until its time-out has passed. Empty when the server keeps no such lock (SQLite: an
    // operating-system lock on the database file does the job).
    virtual QString upgradeLockStatement(int timeoutMs) const {
        Q_UNUSED(timeoutMs);
        return {};
    }
    virtual bool upgradeLockWaits() const { return false; }
    // Gives it back; run only by the session that took it.
    virtual QString upgradeUnlockStatement() const { return {}; }

    // Returns one row whose first value names this database as the server itself knows it, so
    // that every workstation gets the same text whatever host name its settings file uses.
    // Empty when the database is a local file (SQLite).
    virtual QString databaseIdentityQuery() const { return {}; }

    // --- Content stored by other programs, as bytes ---

    // Returns one row per column of the table, in order: its name and its type as the server
    // names it (the base type for a user-defined one).
    virtual QString columnTypesQuery(const QString& table) const = 0;
    // A select-list expression that gives the bytes a column of that type holds, exactly as the
    // program that filled it stored them, as a binary value (NULL stays NULL). Empty when the
    // column is read as it is: a binary value then stands for itself, and any other for the
    // UTF-8 form of its text.
    virtual QString storedBytesExpression(const QString& column, const QString& type) const = 0;

    // --- Loading rows with their own identity values (demo data and generator) ---

    // Before and after inserts that give an identity column its value. Empty when not needed.
    virtual QString identityInsertOnStatement(const QString&) const { return {}; }
    virtual QString identityInsertOffStatement(const QString&) const { return {}; }
    // Moves the identity counter past the highest value present. Empty when not needed.
    virtual QString identityCounterStatement(const QString&, const QString&) const { return {}; }
};
