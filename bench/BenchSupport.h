#pragma once
// What the benchmarks share: printing, peak memory, a throw-away PostgreSQL database on the
// test server and a fresh database with the customs stand-in and the program's own tables.
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>

#include "data/DataModule.h"
#include "data/SchemaUpgrade.h"
#include "demo/StandInSchema.h"
#include "helpers/ErrorText.h"

namespace bench {

inline void yaz(const QString& text) {
    const QByteArray b = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, b.size(), stdout);
    std::fflush(stdout);
}

inline long tepeBellekKB() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;  // kilobytes on Linux
}

inline QString ms(qint64 ns) {
    return QString::number(ns / 1e6, 'f', 1) + QStringLiteral(" ms");
}

inline bool postgresVar() {
    return !qEnvironmentVariable("ZR_TEST_PGPORT").isEmpty();
}

// A fresh database on the PostgreSQL test server, dropped again when the object goes.
class PostgresVeritabani {
public:
    PostgresVeritabani()
        : name_(QStringLiteral("zr_bench_%1").arg(QRandomGenerator::global()->generate())) {
        yonet(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(name_));
        cfg_.driver = QStringLiteral("postgres");
        cfg_.server = qEnvironmentVariable("ZR_TEST_PGHOST");
        cfg_.port = qEnvironmentVariableIntValue("ZR_TEST_PGPORT");
        cfg_.user = qEnvironmentVariable("ZR_TEST_PGUSER");
        cfg_.database = name_;
    }
    ~PostgresVeritabani() {
        yonet(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
    }
    PostgresVeritabani(const PostgresVeritabani&) = delete;
    PostgresVeritabani& operator=(const PostgresVeritabani&) = delete;
    const DatabaseConfig& config() const { return cfg_; }

    // psql's arguments for this database.
    QStringList psqlArgumanlari() const {
        return {QStringLiteral("-h"), cfg_.server, QStringLiteral("-p"), QString::number(cfg_.port),
                QStringLiteral("-U"), cfg_.user,   QStringLiteral("-d"), name_};
    }

private:
    static void yonet(const QString& sql) {
        const QString baglantiAdi = QStringLiteral("bench_yonetim");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), baglantiAdi);
            db.setHostName(qEnvironmentVariable("ZR_TEST_PGHOST"));
            db.setPort(qEnvironmentVariableIntValue("ZR_TEST_PGPORT"));
            db.setUserName(qEnvironmentVariable("ZR_TEST_PGUSER"));
            db.setDatabaseName(QStringLiteral("postgres"));
            if (!db.open())
                yaz(QStringLiteral("  ") +
                    errorLine(QStringLiteral("PostgreSQL yönetim bağlantısı kurulamadı")));
            else
                QSqlQuery(db).exec(sql);
        }
        QSqlDatabase::removeDatabase(baglantiAdi);
    }

    QString name_;
    DatabaseConfig cfg_;
};

// A new SQLite file in the given temporary folder.
inline DatabaseConfig sqliteDosyasi(const QTemporaryDir& klasor) {
    DatabaseConfig cfg;
    cfg.driver = QStringLiteral("sqlite");
    cfg.createSqlite = true;
    cfg.path = klasor.filePath(QStringLiteral("bench.sqlite"));
    return cfg;
}

// Connects and makes the stand-in schema and the program's tables. Throws DatabaseError.
inline void semaKur(TDM1& dm, const DatabaseConfig& cfg) {
    if (!dm.connectTo(cfg)) throw DatabaseError(TDM1::connectFailedLine());
    StandInSchema::build(dm);
    SchemaUpgrade(dm).run();
}

// Wall time of a whole program run, its output thrown away. -1 when it did not run cleanly.
inline qint64 programSuresi(const QString& program, const QStringList& argumanlar,
                            const QByteArray& girdi = QByteArray()) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, argumanlar);
    if (!p.waitForStarted()) return -1;
    if (!girdi.isEmpty()) p.write(girdi);
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        yaz(QStringLiteral("  ") +
            errorLine(QStringLiteral("%1: %2"))
                .arg(program, QString::fromLocal8Bit(p.readAllStandardError())));
        return -1;
    }
    return t.nsecsElapsed();
}

}  // namespace bench
