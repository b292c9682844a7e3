// Loads generated customs data of a given size into SQLite (and PostgreSQL when the test server's
// variables are set) and prints how long the stand-in schema, the upgrade and the load took.
//   bench_generator [declarations=10000] [seed=1]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include "BenchSupport.h"
#include "data/DataModule.h"
#include "demo/DemoData.h"
#include "data/SchemaUpgrade.h"
#include "demo/StandInSchema.h"

using bench::sqliteFileConfig;

namespace {
// measure and main share this stream; measure flushes it after each database, so each result
// appears as soon as it is done.
QTextStream out(stdout);

void measure(const QString& name, const DatabaseConfig& cfg, int count, quint32 seed) {
    TDM1 dm;
    if (!dm.connectTo(cfg)) {
        out << name << ": bağlantı kurulamadı\n";
        return;
    }
    QElapsedTimer t;
    t.start();
    try {
        StandInSchema::build(dm);
        SchemaUpgrade(dm).run();
        const qint64 schemaMs = t.restart();
        DemoData::generate(dm, seed, count, QDate::currentDate());
        const qint64 loadMs = t.elapsed();
        // Gives one table's row count, read as the first column of the first row of COUNT(*).
        const auto countRows = [&](const char* table) {
            return dm
                .readAll(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table)))
                .first()
                .value(0)
                .toLongLong();
        };
        out << name << ": " << count << " beyanname; şema+yükseltme " << schemaMs << " ms, veri "
            << loadMs << " ms (DOSYALAR " << countRows("DOSYALAR") << ", KALEMLER " << countRows("KALEMLER")
            << ", GECICI " << countRows("GECICI") << ", GECICIALTERNATIF " << countRows("GECICIALTERNATIF")
            << ", EPOSTAQUE " << countRows("EPOSTAQUE") << ")\n";
    } catch (const DatabaseError& e) {
        // A DatabaseError from any step prints its text in place of the figures; other exception
        // types are not caught here.
        out << name << ": " << e.text() << "\n";
    }
    out.flush();
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // The defaults are 10000 declarations and seed 1; a non-numeric argument converts to 0.
    const int count = a.size() > 1 ? a.at(1).toInt() : 10000;
    const quint32 seed = a.size() > 2 ? a.at(2).toUInt() : 1;

    QTemporaryDir dir;
    const DatabaseConfig sqlite = sqliteFileConfig(dir);
    // SQLite always runs, and its file lives in dir until main returns.
    measure(QStringLiteral("SQLite"), sqlite, count, seed);

    const QString port = qEnvironmentVariable("ZR_TEST_PGPORT");
    // Without the port variable PostgreSQL is skipped, and the run still exits with 0.
    if (port.isEmpty()) {
        out << "PostgreSQL: ZR_TEST_PGPORT yok, atlandı\n";
        return 0;
    }
    const QString name = QStringLiteral("zr_bench_%1").arg(QRandomGenerator::global()->generate());
    auto admin = [&](const QString& sql) {
        {
            // Each call opens its own connection named yonetim on the postgres database and
            // removes it afterwards. The inner block ends the handle before removeDatabase, and a
            // failed open runs no statement.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("yonetim"));
            db.setHostName(qEnvironmentVariable("ZR_TEST_PGHOST"));
            db.setPort(port.toInt());
            db.setUserName(qEnvironmentVariable("ZR_TEST_PGUSER"));
            db.setDatabaseName(QStringLiteral("postgres"));
            if (db.open()) QSqlQuery(db).exec(sql);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("yonetim"));
    };
    admin(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(name));
    DatabaseConfig pg;
    pg.driver = QStringLiteral("postgres");
    pg.server = qEnvironmentVariable("ZR_TEST_PGHOST");
    pg.port = port.toInt();
    pg.user = qEnvironmentVariable("ZR_TEST_PGUSER");
    pg.database = name;
    measure(QStringLiteral("PostgreSQL"), pg, count, seed);
    // WITH (FORCE) drops the database even if a session is still attached to it.
    admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    // Returns 0 whatever the measurements found.
    return 0;
}
