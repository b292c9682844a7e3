#include "support/TestDatabase.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "demo/StandInSchema.h"

namespace {
QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// Runs one statement on the server's maintenance database.
bool adminExec(const QString& sql, QString* error = nullptr) {
    // Each call registers its own connection name, so two admin calls never share or clash in Qt's
    // connection registry.
    const QString name = QStringLiteral("zr_admin_%1").arg(QRandomGenerator::global()->generate());
    bool ok = false;
    {
        // The inner block ends db's handle before removeDatabase, which Qt needs so that the
        // connection is not still in use when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(env("ZR_TEST_PGHOST"));
        db.setPort(env("ZR_TEST_PGPORT").toInt());
        db.setUserName(env("ZR_TEST_PGUSER"));
        db.setDatabaseName(QStringLiteral("postgres"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok && error) *error = q.lastError().text();
        } else if (error) {
            *error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
}  // namespace

// Only the port variable is tested; host and user may still be empty.
bool TestDatabase::postgresAvailable() {
    return !env("ZR_TEST_PGPORT").isEmpty();
}

TestDatabase::Kind TestDatabase::kindFromName(const QString& name) {
    // Any name other than "postgres" maps to SQLite.
    return name == QLatin1String("postgres") ? Kind::Postgres : Kind::Sqlite;
}

TestDatabase::TestDatabase(Kind kind) : kind_(kind) {
    if (kind == Kind::Sqlite) {
        cfg_.driver = QStringLiteral("sqlite");
        cfg_.path = dir_.filePath(QStringLiteral("test.sqlite"));
        cfg_.createSqlite = true;
        return;
    }
    // CREATE DATABASE with an explicit encoding needs template0. A failed create only warns; the
    // later connect then fails and open() returns nullptr.
    pgName_ = QStringLiteral("zr_test_%1").arg(QRandomGenerator::global()->generate());
    QString error;
    if (!adminExec(
            QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(pgName_),
            &error))
        qWarning("PostgreSQL test database could not be created: %s", qPrintable(error));
    cfg_.driver = QStringLiteral("postgres");
    cfg_.server = env("ZR_TEST_PGHOST");
    cfg_.port = env("ZR_TEST_PGPORT").toInt();
    cfg_.user = env("ZR_TEST_PGUSER");
    cfg_.database = pgName_;
}

TestDatabase::~TestDatabase() {
    // WITH (FORCE) drops the database even while test connections are still open on it.
    if (kind_ == Kind::Postgres && !pgName_.isEmpty())
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgName_));
}

std::unique_ptr<TDM1> TestDatabase::connectOnly() {
    auto dm = std::make_unique<TDM1>();
    if (!dm->connectTo(cfg_)) {
        qWarning("test database did not connect: %s",
                 qPrintable(dm->connection().lastError().text()));
        return nullptr;
    }
    return dm;
}

std::unique_ptr<TDM1> TestDatabase::open(bool withCustomsSchema) {
    if (withCustomsSchema) {
        // The customs program's tables come first, as on a real installation; then the
        // program's own start-up upgrades them.
        auto setup = connectOnly();
        if (!setup) return nullptr;
        try {
            StandInSchema::build(*setup);
        } catch (const DatabaseError& e) {
            qWarning("stand-in schema failed: %s", qPrintable(e.text()));
            return nullptr;
        }
    }
    auto dm = std::make_unique<TDM1>();
    const TDM1::CreateResult s = dm->DataModuleCreate(cfg_);
    if (!s.connected) {
        qWarning("test database did not connect");
        return nullptr;
    }
    if (withCustomsSchema && !s.upgradeError.isEmpty()) {
        qWarning("schema upgrade failed: %s", qPrintable(s.upgradeError));
        return nullptr;
    }
    return dm;
}

// Adds one row per server; ZR_REQUIRE_DB then skips the postgres row when no server runs.
void addDatabaseRows() {
    QTest::addColumn<QString>("db");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}
