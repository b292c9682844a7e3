/*
 * Each benchmark sets up its database through these helpers in a fixed order. It takes a config
 * from sqliteFileConfig, or from a PostgresDatabase object whose lifetime brackets the server
 * database. It hands that config to createSchema, then adds rows such as fillOpenRecords before
 * timing anything. PostgresDatabase reads the same ZR_TEST_PG variables that postgresVar checks.
 * printLine and ms keep the output in one format, and programWallTime times an outside program to
 * compare against.
 */
#pragma once
// What the benchmarks share: printing, peak memory, a throw-away PostgreSQL database on the
// test server and a fresh database with the customs stand-in and the program's own tables.
#include <sys/resource.h>

#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>

#include "data/DataModule.h"
#include "data/SchemaUpgrade.h"
#include "demo/StandInSchema.h"
#include "helpers/ErrorText.h"

namespace bench {

inline void printLine(const QString& text) {
    // Writes UTF-8 straight to stdout and flushes every line, so lines keep their order when piped
    // or mixed with a child process's output.
    const QByteArray b = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, b.size(), stdout);
    std::fflush(stdout);
}

inline long peakMemoryKb() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;  // kilobytes on Linux
}

inline QString ms(qint64 ns) {
    // Turns nanoseconds into milliseconds with one decimal, so 1234567 ns gives "1.2 ms".
    return QString::number(ns / 1e6, 'f', 1) + QStringLiteral(" ms");
}

inline bool postgresVar() {
    // Only the port variable is checked; the host and user variables are read later without a
    // check.
    return !qEnvironmentVariable("ZR_TEST_PGPORT").isEmpty();
}

// A fresh database on the PostgreSQL test server, dropped again when the object goes.
class PostgresDatabase {
public:
    PostgresDatabase()
        : name_(QStringLiteral("zr_bench_%1").arg(QRandomGenerator::global()->generate())) {
        // The database is created through the admin connection before the config is filled, and
        // the config then points at it.
        runAdmin(
            QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(name_));
        cfg_.driver = QStringLiteral("postgres");
        cfg_.server = qEnvironmentVariable("ZR_TEST_PGHOST");
        cfg_.port = qEnvironmentVariableIntValue("ZR_TEST_PGPORT");
        cfg_.user = qEnvironmentVariable("ZR_TEST_PGUSER");
        cfg_.database = name_;
    }
    ~PostgresDatabase() {
        // WITH (FORCE) lets PostgreSQL drop the database even while sessions are still connected
        // to it.
        runAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
    }
    // Copies are deleted, so the database is dropped once, by its single owner.
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;
    const DatabaseConfig& config() const { return cfg_; }

    // psql's arguments for this database.
    QStringList psqlArguments() const {
        return {QStringLiteral("-h"), cfg_.server, QStringLiteral("-p"), QString::number(cfg_.port),
                QStringLiteral("-U"), cfg_.user,   QStringLiteral("-d"), name_};
    }

private:
    static void runAdmin(const QString& sql) {
        const QString connectionName = QStringLiteral("bench_yonetim");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
            db.setHostName(qEnvironmentVariable("ZR_TEST_PGHOST"));
            db.setPort(qEnvironmentVariableIntValue("ZR_TEST_PGPORT"));
            db.setUserName(qEnvironmentVariable("ZR_TEST_PGUSER"));
            // Connects to the postgres database, because a database cannot be dropped while you
            // are connected to it.
            db.setDatabaseName(QStringLiteral("postgres"));
            if (!db.open())
                printLine(QStringLiteral("  ") +
                          errorLine(QStringLiteral("PostgreSQL yönetim bağlantısı kurulamadı")));
            else
                QSqlQuery(db).exec(sql);
        }
        QSqlDatabase::removeDatabase(connectionName);
    }

    QString name_;
    DatabaseConfig cfg_;
};

// A new SQLite file in the given temporary folder.
inline DatabaseConfig sqliteFileConfig(const QTemporaryDir& folder) {
    DatabaseConfig cfg;
    cfg.driver = QStringLiteral("sqlite");
    cfg.createSqlite = true;
    // The file sits inside the given folder, so it disappears with the QTemporaryDir; the folder
    // must outlive every connection to it.
    cfg.path = folder.filePath(QStringLiteral("bench.sqlite"));
    return cfg;
}

// Connects and makes the stand-in schema and the program's tables. Throws DatabaseError.
inline void createSchema(TDM1& dm, const DatabaseConfig& cfg) {
    if (!dm.connectTo(cfg)) throw DatabaseError(TDM1::connectFailedLine());
    StandInSchema::build(dm);
    SchemaUpgrade(dm).run();
}

// Open temporary imports whose ends lie 40 to 339 days ahead; the plan names 30, 7, 0 and -3.
inline void fillOpenRecords(const TDM1& dm, int recordCount) {
    // There is no WHERE clause, so every SABITLER row is set.
    dm.exec(QStringLiteral("UPDATE SABITLER SET GECICIMAILGONDERIMACIK = 1"));
    dm.exec(QStringLiteral(
        "INSERT INTO MESAJPLAN (KONUTURU, KACGUNKALA, MESAJTIPI, DOSYAYIOLUSTURANAGONDER, "
        "DOSYAYITESCILEDENEGONDER, YONETICIYEGONDER, MUSTERIYEGONDER) VALUES "
        "(0, 30, 1, 1, 1, 1, 1), (0, 7, 1, 1, 1, 1, 1), (0, 0, 1, 1, 1, 1, 1), "
        "(0, -3, 1, 1, 1, 1, 1)"));
    const QDate today = QDate::currentDate();
    const int batch = 500;
    // One transaction wraps all the batches, and each batch of 500 records becomes one multi-row
    // INSERT per table. For 1200 records, first takes the values 1, 501 and 1001, and the last
    // batch stops at 1200.
    dm.transaction();
    for (int first = 1; first <= recordCount; first += batch) {
        QStringList files, temporaries;
        for (int i = first; i < first + batch && i <= recordCount; ++i) {
            // i % 200 spreads registration dates over the last 0 to 199 days, and i % 300 puts the
            // ends 40 to 339 days ahead. For example, i=300 ends in 40 days and i=299 in 339.
            const QString registration =
                today.addDays(-(i % 200)).toString(QStringLiteral("yyyy-MM-dd")) + " 00:00:00";
            const QString ending =
                today.addDays(40 + i % 300).toString(QStringLiteral("yyyy-MM-dd")) + " 00:00:00";
            // DOSYAID and DOSYANO are both i, and TESCILNO ends with i padded to six digits, so 42
            // becomes 000042.
            files << QStringLiteral("(%1, 2026, %1, 1, 2, '26340100IM%2', '%3', '5300', 0)")
                         .arg(i)
                         .arg(i, 6, 10, QLatin1Char('0'))
                         .arg(registration);
            // Each GECICI row points at the DOSYALAR row with the same id and is written with
            // KAPATILDI 0, so every record starts open.
            temporaries << QStringLiteral("(%1, %1, '%2', NULL, 0)").arg(i).arg(ending);
        }
        dm.exec(QStringLiteral("INSERT INTO DOSYALAR (DOSYAID, DOSYAYIL, DOSYANO, ALICIADRESID, "
                               "GONDERICIADRESID, TESCILNO, TESCILTARIHI, REJIMKODU, "
                               "BEYANNAMEIPTAL) VALUES ") +
                files.join(QLatin1Char(',')));
        dm.exec(QStringLiteral("INSERT INTO GECICI (GECICIID, DOSYAID, SUREBITISTARIHI, "
                               "EKSUREBITISTARIHI, KAPATILDI) VALUES ") +
                temporaries.join(QLatin1Char(',')));
    }
    dm.commit();
}

// Wall time of a whole program run, its output thrown away. -1 when it did not run cleanly.
inline qint64 programWallTime(const QString& program, const QStringList& arguments,
                              const QByteArray& input = QByteArray()) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    // The timer starts before start(), so launch time counts in the result.
    t.start();
    p.start(program, arguments);
    if (!p.waitForStarted()) return -1;
    if (!input.isEmpty()) p.write(input);
    // The channel is closed even when there is no input, so a program reading stdin sees end of
    // input instead of waiting.
    p.closeWriteChannel();
    // There is no timeout. A crash or a non-zero exit counts as failure, and the program's stderr,
    // which is not redirected, goes into the printed line.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        printLine(QStringLiteral("  ") +
                  errorLine(QStringLiteral("%1: %2"))
                      .arg(program, QString::fromLocal8Bit(p.readAllStandardError())));
        return -1;
    }
    return t.nsecsElapsed();
}

}  // namespace bench
