#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "data/AppConfig.h"
#include "data/DataModule.h"

// A fresh, empty database for one test: a SQLite file in a temporary folder, or a new database
// on the PostgreSQL server that the test script started (ZR_TEST_PGHOST / ZR_TEST_PGPORT /
// ZR_TEST_PGUSER). Dropped again when the object goes.
class TestDatabase {
public:
    enum class Kind { Sqlite, Postgres };

    explicit TestDatabase(Kind kind);
    ~TestDatabase();

    static bool postgresAvailable();
    static Kind kindFromName(const QString& name);  // "sqlite" or "postgres"

    Kind kind() const { return kind_; }
    DatabaseConfig config() const { return cfg_; }
    QString folder() const { return dir_.path(); }

    // A data module on this database: with the customs stand-in schema first (when asked),
    // then the program's own start-up with the schema upgrade. Returns nullptr (with a warning
    // saying why) when any of it fails, so the caller's QVERIFY fails.
    std::unique_ptr<TDM1> open(bool withCustomsSchema = true);
    // A data module connected without any upgrade, for tests that drive the upgrade themselves.
    std::unique_ptr<TDM1> connectOnly();

private:
    Kind kind_;
    QTemporaryDir dir_;
    DatabaseConfig cfg_;
    QString pgName_;
};

// For data-driven tests that run on both servers: adds the column "db" and a row per server.
void addDatabaseRows();
// Skips the current row when its server is not available.
#define ZR_REQUIRE_DB(kind)                                                               \
    do {                                                                                  \
        if ((kind) == TestDatabase::Kind::Postgres && !TestDatabase::postgresAvailable()) \
            QSKIP("PostgreSQL test server is not running (scripts/test.sh starts it)");   \
    } while (0)
