// One tray program per user session: while one runs, a second start leaves at once without
// touching any database; once the first is gone, a new start runs normally.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "data/DataModule.h"
#include "demo/StandInSchema.h"
#include "support/TestDatabase.h"
#include "test_cli_process.h"

namespace {

// Kills the window programs a test started, whatever way the test ends.
struct Running {
    QList<QProcess*> processes;
    ~Running() {
        for (QProcess* p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
            delete p;
        }
    }
    QProcess* start(const QProcessEnvironment& env, const QStringList& args = {}) {
        auto* p = new QProcess;
        processes << p;
        p->setProcessEnvironment(env);
        p->start(cli::binary(), args);
        return p;
    }
};

// The process id written into the instance lock in the runtime folder, or 0 when there is none.
qint64 lockOwner(const QString& runtime) {
    const QStringList locks = QDir(runtime).entryList({QStringLiteral("*.lock")}, QDir::Files);
    if (locks.size() != 1) return 0;
    QFile f(QDir(runtime).filePath(locks.first()));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readLine().trimmed().toLongLong();
}

// Whether the program got as far as loading its settings: the settings row exists.
bool settingsRowWritten(TestDatabase& db) {
    auto dm = db.connectOnly();
    if (!dm) return false;
    try {
        return dm->readAll(QStringLiteral("SELECT COUNT(*) AS N FROM MESAJAYAR"))
                   .first()
                   .value(0)
                   .toInt() > 0;
    } catch (const DatabaseError&) {
        return false;  // not upgraded yet
    }
}

// A working customs database named in the per-user default settings file under `home`.
bool prepareHome(const QString& home, TestDatabase& db) {
    auto customs = db.connectOnly();
    if (!customs) return false;
    try {
        StandInSchema::build(*customs);
    } catch (const DatabaseError& e) {
        qWarning("%s", qPrintable(e.text()));
        return false;
    }
    const QString configDir = QDir(home).filePath(QStringLiteral("config/zorirederer"));
    if (!QDir().mkpath(configDir)) return false;
    return cli::writeIni(QDir(configDir).filePath(QStringLiteral("zorirederer.ini")),
                         "[database]\ndriver=sqlite\npath=" + db.config().path.toUtf8() +
                             "\n[mail]\ntransport=pickup\npickup_dir=outbox\n");
}

}  // namespace

class TestCliTray : public QObject {
    Q_OBJECT

private slots:
    void secondStartLeavesAtOnce();
    void lockThatCannotBeMadeStartsAnyway();
    void endOfSessionEndsItCleanly_data();
    void endOfSessionEndsItCleanly();
};

void TestCliTray::secondStartLeavesAtOnce() {
    QTemporaryDir home;
    const QProcessEnvironment env = cli::environment(home.path());
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));

    // The first program reads the per-user default settings file: a working customs database.
    TestDatabase db(TestDatabase::Kind::Sqlite);
    QVERIFY(prepareHome(home.path(), db));

    // The second start names a database that cannot be opened: were it to try, it would stop
    // at the connection-failure box, which nobody closes here, and never end.
    const QString missing = QDir(home.path()).filePath(QStringLiteral("yok/klasor"));
    const QString badIni = QDir(home.path()).filePath(QStringLiteral("bozuk.ini"));
    QVERIFY(cli::writeIni(badIni,
                          "[database]\ndriver=sqlite\npath=" + missing.toUtf8() + "/db.sqlite\n"));

    Running running;
    QProcess* first = running.start(env);
    QVERIFY(first->waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(settingsRowWritten(db), 30000);
    QCOMPARE(lockOwner(runtime), first->processId());
    QCOMPARE(first->state(), QProcess::Running);

    const cli::Result second =
        cli::run({QStringLiteral("--config"), badIni}, env, QString(), 30000);
    QVERIFY2(second.finished, "the second start did not end: it went on to the database");
    QCOMPARE(second.status, QProcess::NormalExit);
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.out, QByteArray());
    QVERIFY(!QFileInfo::exists(missing));
    // The first runs on, still holding the lock.
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(lockOwner(runtime), first->processId());

    // After the first has gone (killed, so its lock and socket stay behind), a new start runs.
    first->kill();
    QVERIFY(first->waitForFinished(30000));
    QProcess* next = running.start(env);
    QVERIFY(next->waitForStarted(30000));
    QTRY_COMPARE_WITH_TIMEOUT(lockOwner(runtime), next->processId(), 30000);
    QCOMPARE(next->state(), QProcess::Running);
    // ... and is the one a later start finds.
    const cli::Result later = cli::run({QStringLiteral("--config"), badIni}, env, QString(), 30000);
    QVERIFY2(later.finished && later.exitCode == 0, later.describe());
    QCOMPARE(next->state(), QProcess::Running);
}

// The instance lock cannot be made (the runtime folder takes no new files: /proc refuses
// them even to root): the program does not take that for a running copy, it starts normally
// and says why it runs without the protection.
void TestCliTray::lockThatCannotBeMadeStartsAnyway() {
    QTemporaryDir home;
    QProcessEnvironment env = cli::environment(home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/proc"));
    TestDatabase db(TestDatabase::Kind::Sqlite);
    QVERIFY(prepareHome(home.path(), db));

    Running running;
    QProcess* program = running.start(env);
    QVERIFY(program->waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(settingsRowWritten(db), 30000);
    QCOMPARE(program->state(), QProcess::Running);
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(err += program->readAllStandardError())
                                 .contains(QStringLiteral("Tek kopya denetimi kurulamadı")),
                             30000);
}

// The session ends (SIGTERM, as at log-out) in any state of the program: it leaves as through
// its own quit, with its instance lock gone, so the next start needs no clean-up. Running, the
// exit code is 0; waiting in a box at start (no settings file yet, a database it cannot reach),
// the box goes with it and the exit code is that of the start's failure.
void TestCliTray::endOfSessionEndsItCleanly_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("stderrText");  // empty: wait for the running program instead
    QTest::addColumn<int>("exitCode");
    QTest::newRow("running") << "running" << QString() << 0;
    QTest::newRow("first-start box") << "no settings"
                                     << "HATA: Ayar dosyası bulunamadı: " << 2;
    QTest::newRow("connection box") << "no database"
                                    << "HATA: Veritabanı bağlantısı kurulamadı!" << 3;
}

void TestCliTray::endOfSessionEndsItCleanly() {
    QFETCH(QString, state);
    QFETCH(QString, stderrText);
    QFETCH(int, exitCode);
    QTemporaryDir home;
    const QProcessEnvironment env = cli::environment(home.path());
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    TestDatabase db(TestDatabase::Kind::Sqlite);
    if (state != QLatin1String("no settings")) QVERIFY(prepareHome(home.path(), db));
    if (state == QLatin1String("no database")) QVERIFY(QFile::remove(db.config().path));

    Running running;
    QProcess* program = running.start(env);
    QVERIFY(program->waitForStarted(30000));
    if (stderrText.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(settingsRowWritten(db), 30000);
    } else {
        // The box is up and waits for a click that never comes.
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT(
            QString::fromUtf8(err += program->readAllStandardError()).contains(stderrText), 30000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(lockOwner(runtime), program->processId(), 30000);
    QCOMPARE(program->state(), QProcess::Running);

    program->terminate();
    QVERIFY(program->waitForFinished(30000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), exitCode);
    QCOMPARE(lockOwner(runtime), qint64(0));
}

QTEST_GUILESS_MAIN(TestCliTray)
#include "test_cli_tray.moc"
