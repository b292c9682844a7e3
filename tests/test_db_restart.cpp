// A PostgreSQL server restarted between two checks: the second check finds the old connection
// dead, makes a new one and does its work, instead of failing and losing a whole interval, and
// the driver's own complaints about the statements of the dead connection stay off the console.
// The test runs its own server, so that restarting it disturbs no other test.
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "console/Console.h"
#include "data/DataModule.h"
#include "demo/StandInSchema.h"
#include "helpers/Clock.h"
#include "mail/PickupTransport.h"
#include "mail/RecordSettingsInput.h"
#include "rules/CheckParts.h"

namespace {

// initdb, pg_ctl and friends of the installed PostgreSQL; empty when there is none.
QString pgBin() {
    const QDir lib(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& v :
         lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed)) {
        const QString bin = lib.filePath(v + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb"))) return bin;
    }
    return QString();
}

// One server of this test's own, on a free loopback port, removed with the object.
class OwnServer {
public:
    OwnServer() {
        bin_ = pgBin();
        if (bin_.isEmpty() || !dir_.isValid()) return;
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost)) return;
        port_ = probe.serverPort();
        probe.close();
        // The server refuses to run as root: then it runs as the postgres user.
        if (::geteuid() == 0 && QProcess::execute(QStringLiteral("chown"),
                                                  {QStringLiteral("-R"),
                                                   QStringLiteral("postgres:"), dir_.path()}) != 0)
            return;
        ok_ = pg(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), data(), QStringLiteral("-U"), QStringLiteral("zrtest"),
                  QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                  QStringLiteral("UTF8"), QStringLiteral("--no-locale")}) &&
              start();
    }
    ~OwnServer() {
        if (ok_)
            pg(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"),
                                          QStringLiteral("immediate"), QStringLiteral("stop")});
    }
    bool ok() const { return ok_; }

    bool start() {
        return pg(
            QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), data(), QStringLiteral("-l"),
             dir_.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
             QStringLiteral("-o"),
             QStringLiteral("-h 127.0.0.1 -p %1 -k %2 -c fsync=off").arg(port_).arg(dir_.path()),
             QStringLiteral("start")});
    }
    bool stop() {
        return pg(QStringLiteral("pg_ctl"),
                  {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("fast"),
                   QStringLiteral("-w"), QStringLiteral("stop")});
    }

    DatabaseConfig config() const {
        DatabaseConfig c;
        c.driver = QStringLiteral("postgres");
        c.server = QStringLiteral("127.0.0.1");
        c.port = port_;
        c.user = QStringLiteral("zrtest");
        c.database = QStringLiteral("postgres");
        return c;
    }

private:
    QString data() const { return dir_.filePath(QStringLiteral("data")); }
    bool pg(const QString& tool, const QStringList& args) const {
        QProcess p;
        const QString program = bin_ + QLatin1Char('/') + tool;
        if (::geteuid() == 0)
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                QStringLiteral("--"), program} +
                        args);
        else
            p.start(program, args);
        if (!p.waitForFinished(120000)) return false;
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning("%s failed: %s", qPrintable(tool), p.readAllStandardError().constData());
            return false;
        }
        return true;
    }

    QTemporaryDir dir_;
    QString bin_;
    quint16 port_ = 0;
    bool ok_ = false;
};

// Every message Qt lets through to standard error, from the moment the test starts.
QStringList& passedMessages() {
    static QStringList messages;
    return messages;
}

QtMessageHandler previousHandler = nullptr;

void recordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    passedMessages() << message;
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

class TestDbRestart : public QObject {
    Q_OBJECT

private slots:
    // Installed before any data module exists, so that the program's own filter comes in front
    // of it, as it comes in front of the default handler in the program.
    void initTestCase() { previousHandler = qInstallMessageHandler(recordingHandler); }
    void secondCheckAfterRestartSucceeds();
};

void TestDbRestart::secondCheckAfterRestartSucceeds() {
    if (pgBin().isEmpty()) QSKIP("PostgreSQL server programs are not installed");
    OwnServer server;
    QVERIFY(server.ok());

    QTemporaryDir work;
    SystemClock clock;
    Console console(clock);
    TDM1 dm;
    {
        TDM1 setup;
        QVERIFY(setup.connectTo(server.config()));
        StandInSchema::build(setup);
    }
    const TDM1::CreateResult s = dm.DataModuleCreate(server.config());
    QVERIFY(s.connected);
    QVERIFY2(s.upgradeError.isEmpty(), qPrintable(s.upgradeError));
    SettingsRecord settings;
    settings.msj_ePostaAcik = true;
    settings.msj_ePostaHesapAdi = QStringLiteral("gonderen@ornek-gumruk.com.tr");
    RecordSettingsInput input(settings);
    PickupTransport pickup(work.filePath(QStringLiteral("outbox")));
    CheckParts notifier(dm, console, settings, input, pickup, clock, work.path());

    auto enqueue = [&](const QString& subject) {
        dm.exec(QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, MESAJTIPI, "
                               "KONU, MESAJ) VALUES (0, 'alici@ornek.com.tr', 1, 1, ?, 'ileti')"),
                {subject});
    };
    auto remaining = [&] {
        return dm.readAll(QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE"))
            .first()
            .value(0)
            .toInt();
    };

    enqueue(QStringLiteral("Birinci"));
    notifier.check.run();
    QCOMPARE(remaining(), 0);

    // The server goes down and comes back; the module's connection is now a dead one.
    QVERIFY(server.stop());
    QVERIFY(server.start());
    const qsizetype once = console.lines().size();
    passedMessages().clear();

    notifier.check.run();  // must not throw
    // The connection's kept statements die with it; saying so once per statement in the
    // driver's English adds nothing to the line that the connection was made again.
    QVERIFY2(passedMessages().filter(QStringLiteral("free statement")).isEmpty(),
             qPrintable(passedMessages().join(QLatin1Char('\n'))));
    QStringList lines;
    for (qsizetype i = once; i < console.lines().size(); ++i) {
        const QString m = console.lines().at(i).text;
        lines << m.mid(m.indexOf(QStringLiteral("> ")) + 2);
    }
    QCOMPARE(lines.value(0), QStringLiteral("Veritabanı bağlantısı yeniden kuruldu."));
    QCOMPARE(lines.value(1), QStringLiteral("Son bir saatte giden mesaj sayısı: 1"));
    QCOMPARE(lines.last(), QStringLiteral("İşlemler tamamlandı."));

    // The same check goes on working on the new connection.
    enqueue(QStringLiteral("İkinci"));
    notifier.check.run();
    QCOMPARE(remaining(), 0);
    QCOMPARE(QDir(work.filePath(QStringLiteral("outbox"))).entryList(QDir::Files).size(), 2);
    QCOMPARE(
        dm.readAll(QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG")).first().value(0).toInt(),
        2);
}

QTEST_GUILESS_MAIN(TestDbRestart)
#include "test_db_restart.moc"
