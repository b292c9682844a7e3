// The deadline scan over many open records of which none is due: one whole check in a process
// of its own (so its peak memory is the check's), against the scan's one SELECT run by the
// sqlite3 shell or by psql over loopback into /dev/null. Also prints the statements the check
// sent, from the data module's counter.
//
//   bench_scan [RECORDS=100000] [sqlite|postgres|both]
//
// postgres (or both) needs the test server's variables, as scripts/pg-test-server.sh sets them.
#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "console/Console.h"
#include "declaration/WatchedDeclaration.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "mail/PickupTransport.h"
#include "mail/RecordSettingsInput.h"
#include "rules/CheckParts.h"

using namespace bench;

namespace {

// The child: one check on the given database, then one line of figures.
int check(const DatabaseConfig& cfg) {
    // This runs in the child process started by runChild. It prints one line of three numbers,
    // elapsed nanoseconds, statements sent and peak memory in KB, which runChild parses. Exit code
    // 1 means the connection or the check failed.
    TDM1 dm;
    if (!dm.connectTo(cfg)) return 1;
    QTemporaryDir workDir;
    SettingsRecord settings;
    settings.msj_ePostaAcik = true;
    settings.msj_ePostaHesapAdi = QStringLiteral("bildirim@musavirlik.com.tr");
    RecordSettingsInput inputs(settings);
    SystemClock timer;
    Console console(timer);
    // The pickup transport writes into an outbox folder under workDir, which is removed when check
    // returns.
    PickupTransport transport(workDir.filePath(QStringLiteral("outbox")));
    CheckParts n(dm, console, settings, inputs, transport, timer, workDir.path());
    // The counter is read after connecting, so the printed count covers only the check's run.
    const quint64 once = dm.statementCount();
    QElapsedTimer t;
    t.start();
    try {
        n.check.run();
    } catch (const DatabaseError& e) {
        printLine(errorLine(e.text()));
        return 1;
    }
    const qint64 elapsed = t.nsecsElapsed();
    // The field order and space separators must match the parsing in runChild.
    std::printf("%lld %llu %ld\n", static_cast<long long>(elapsed),
                static_cast<unsigned long long>(dm.statementCount() - once), peakMemoryKb());
    return 0;
}

// elapsed stays -1 when the child fails, and main only reports when elapsed is above zero.
struct ChildRun {
    // elapsed is the parent's wall time for the whole child process; check is the time the child
    // measured around the check alone.
    qint64 elapsed = -1, check = 0;
    quint64 statementCount = 0;
    long memoryKb = 0;
};

// This starts this same executable with the flag, the driver, and either the SQLite path or the
// PostgreSQL database name. That is the four-argument form main's first branch expects.
ChildRun runChild(const DatabaseConfig& cfg) {
    QProcess p;
    QStringList arg{QStringLiteral("--kontrol"), cfg.driver};
    arg << (cfg.driver == QLatin1String("sqlite") ? cfg.path : cfg.database);
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), arg);
    // The wait has no timeout, so a child that hangs stops the benchmark.
    p.waitForFinished(-1);
    ChildRun c;
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    // A nonzero exit code or any field count other than three counts as failure. The child's
    // standard error is printed and c comes back with elapsed -1.
    if (p.exitCode() != 0 || parts.size() != 3) {
        printLine((QStringLiteral("  ") + errorLine(QStringLiteral("kontrol süreci: %1")))
                      .arg(QString::fromLocal8Bit(p.readAllStandardError())));
        return c;
    }
    // This span includes process start, connecting and exit as well as the check, which is why
    // report prints it beside the child's own figure.
    c.elapsed = t.nsecsElapsed();
    c.check = parts[0].toLongLong();
    c.statementCount = parts[1].toULongLong();
    c.memoryKb = parts[2].toLong();
    return c;
}

// Both ratios divide by baseline; main only calls this when baseline is above zero.
void report(const QString& name, const ChildRun& c, qint64 baseline, const QString& baselineName) {
    printLine(QStringLiteral(
                  "  %1: kontrol süreci %2 (kontrolün kendisi %3), %4 komut, tepe bellek %5 MB")
                  .arg(name, ms(c.elapsed), ms(c.check))
                  .arg(c.statementCount)
                  .arg(c.memoryKb / 1024.0, 0, 'f', 1));
    printLine(QStringLiteral("  taban (%1): %2; oran süreç/taban %3x, kontrol/taban %4x")
                  .arg(baselineName, ms(baseline))
                  .arg(double(c.elapsed) / baseline, 0, 'f', 2)
                  .arg(double(c.check) / baseline, 0, 'f', 2));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RegionalFormat::instance().configure(QStringLiteral("tr_TR"));
    const QStringList arg = app.arguments();
    // In the child the PostgreSQL server, port and user come from the environment; only the
    // database name comes from the arguments.
    if (arg.size() == 4 && arg.at(1) == QLatin1String("--kontrol")) {
        DatabaseConfig cfg;
        cfg.driver = arg.at(2);
        if (cfg.driver == QLatin1String("sqlite")) {
            cfg.path = arg.at(3);
        } else {
            cfg.server = qEnvironmentVariable("ZR_TEST_PGHOST");
            cfg.port = qEnvironmentVariableIntValue("ZR_TEST_PGPORT");
            cfg.user = qEnvironmentVariable("ZR_TEST_PGUSER");
            cfg.database = arg.at(3);
        }
        return check(cfg);
    }
    const int record = arg.size() > 1 ? arg.at(1).toInt() : 100000;
    const QString driver = arg.size() > 2 ? arg.at(2) : QStringLiteral("both");
    // The baseline programs run the same query text the scan uses, with a semicolon added so the
    // shell ends the statement.
    const QByteArray selectSql =
        (WatchedDeclaration::openRecordsQuery() + QLatin1Char(';')).toUtf8();
    bool ok = true;

    // Any driver other than "postgres" runs the SQLite part, including "both".
    if (driver != QLatin1String("postgres")) {
        QTemporaryDir folder;
        const DatabaseConfig cfg = sqliteFileConfig(folder);
        {
            TDM1 dm;
            try {
                createSchema(dm, cfg);
                fillOpenRecords(dm, record);
            } catch (const DatabaseError& e) {
                printLine(errorLine(e.text()));
                return 1;
            }
        }
        printLine(QStringLiteral("SQLite: %1 açık kayıt, hiçbiri vadeli değil").arg(record));
        const qint64 baseline = programWallTime(QStringLiteral("sqlite3"), {cfg.path}, selectSql);
        const ChildRun c = runChild(cfg);
        // If the child or the baseline failed, nothing is printed for SQLite and the exit code
        // becomes 1.
        ok = c.elapsed > 0 && baseline > 0;
        if (ok) report(QStringLiteral("SQLite"), c, baseline, QStringLiteral("sqlite3 kabuğu"));
    }
    if (driver != QLatin1String("sqlite")) {
        // Without the test server's variables PostgreSQL is skipped, and the result is the SQLite
        // part's; with driver "postgres" alone that is success.
        if (!postgresVar()) {
            printLine(QStringLiteral("PostgreSQL: ZR_TEST_PGPORT yok, atlandı"));
            return ok ? 0 : 1;
        }
        PostgresDatabase pg;
        {
            TDM1 dm;
            try {
                createSchema(dm, pg.config());
                fillOpenRecords(dm, record);
                // ANALYZE gathers planner statistics for the freshly filled tables before anything
                // is timed.
                dm.exec(QStringLiteral("ANALYZE"));
            } catch (const DatabaseError& e) {
                printLine(errorLine(e.text()));
                return 1;
            }
        }
        printLine(QStringLiteral("PostgreSQL: %1 açık kayıt, hiçbiri vadeli değil").arg(record));
        QStringList psql = pg.psqlArguments();
        // -q and -o /dev/null throw away psql's output, and -c runs the query once.
        psql << QStringLiteral("-q") << QStringLiteral("-o") << QStringLiteral("/dev/null")
             << QStringLiteral("-c") << QString::fromUtf8(selectSql);
        const qint64 baseline = programWallTime(QStringLiteral("psql"), psql);
        const ChildRun c = runChild(pg.config());
        const bool pgOk = c.elapsed > 0 && baseline > 0;
        if (pgOk) report(QStringLiteral("PostgreSQL"), c, baseline, QStringLiteral("psql"));
        ok = ok && pgOk;
    }
    return ok ? 0 : 1;
}
