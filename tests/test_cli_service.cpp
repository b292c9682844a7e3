// The headless service (--headless) as a service manager sees it: the start line on standard
// output, no check before the interval has passed, and a clean stop with exit code 0 when it is
// asked to end.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "data/DataModule.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "support/TestDatabase.h"
#include "test_cli_process.h"

namespace {
// The test server lets loopback logins in whatever their password: this one must never show.
const QString Password = QStringLiteral("Gizli-Parola-1923");

// The service's start line: that it started, the database it uses (never the password), when
// the first check comes (45 minutes from the start) and the interval after it.
bool startLineMatches(const QString& line, const DatabaseConfig& c) {
    static const QRegularExpression re(QStringLiteral(
        "^ZorirEderer hizmet olarak başladı\\. Veritabanı: (.+)\\. İlk kontrol "
        "\\d\\d:\\d\\d'(de|da|te|ta) \\(45 dakika sonra\\), sonra her 45 dakikada bir\\.$"));
    const QRegularExpressionMatch m = re.match(line);
    const QString database = c.driver == QLatin1String("sqlite")
                                 ? QStringLiteral("SQLite ") + c.path
                                 : QStringLiteral("PostgreSQL %1:%2, veritabanı %3, kullanıcı %4")
                                       .arg(c.server)
                                       .arg(c.port)
                                       .arg(c.database, c.user);
    return m.hasMatch() && m.captured(1) == database && !line.contains(Password);
}

// A settings file in work for the database, with sending on, a 45-minute interval and one
// queued mail waiting: a check that ran too early would show.
void prepare(TestDatabase& database, TestDatabase::Kind kind, const QTemporaryDir& work,
             QString& ini) {
    ini = work.filePath(QStringLiteral("zorirederer.ini"));
    const DatabaseConfig c = database.config();
    QByteArray text = "[database]\ndriver=" + c.driver.toUtf8() + "\n";
    if (kind == TestDatabase::Kind::Sqlite)
        text += "path=" + c.path.toUtf8() + "\n";
    else
        text += "server=" + c.server.toUtf8() + "\nport=" + QByteArray::number(c.port) +
                "\ndatabase=" + c.database.toUtf8() + "\nuser=" + c.user.toUtf8() +
                "\npassword=" + Password.toUtf8() + "\n";
    text += "[mail]\ntransport=pickup\npickup_dir=outbox\n[paths]\nwork_dir=.\n";
    QVERIFY(cli::writeIni(ini, text));
    {
        // Sending on and a queued mail waiting: a check that ran too early would show.
        auto dm = database.open();
        QVERIFY(dm);
        SecretBox secretBox(SecretBox::keyFileFor(ini));
        SettingsStore settings(*dm, secretBox);
        settings.AyarlariGetir();
        SettingsRecord record = settings.record();
        record.msj_ePostaAcik = true;
        record.msj_KontrolDakikaAraligi = 45;
        settings.AyarlariKaydet(record);
        dm->exec(QStringLiteral(
            "INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, MESAJTIPI, KONU, MESAJ) "
            "VALUES (0, 'alici@ornek.com.tr', 1, 1, 'Bekleyen', 'ileti')"));
    }
}
}  // namespace

class TestCliService : public QObject {
    Q_OBJECT

private slots:
    void startsAndStopsCleanly_data();
    void startsAndStopsCleanly();
#ifdef ZR_HAVE_SYSTEMD
    void speaksToSystemd();
#endif
};

void TestCliService::startsAndStopsCleanly_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<int>("signalNumber");

    QTest::newRow("sqlite, SIGTERM") << "sqlite" << int(SIGTERM);
    QTest::newRow("sqlite, SIGINT") << "sqlite" << int(SIGINT);
    QTest::newRow("postgres, SIGTERM") << "postgres" << int(SIGTERM);
}

void TestCliService::startsAndStopsCleanly() {
    QFETCH(QString, db);
    QFETCH(int, signalNumber);
    const TestDatabase::Kind kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);

    TestDatabase database(kind);
    QTemporaryDir work;
    QString ini;
    prepare(database, kind, work, ini);
    if (QTest::currentTestFailed()) return;

    const QString startLine = QStringLiteral("ZorirEderer hizmet olarak başladı.");
    QProcess service;
    service.setProcessEnvironment(cli::environment(work.path()));
    service.start(cli::binary(), {QStringLiteral("--headless"), QStringLiteral("--config"), ini});
    QVERIFY(service.waitForStarted(30000));
    QByteArray out;
    while (!QString::fromUtf8(out).contains(startLine) && service.waitForReadyRead(60000))
        out += service.readAllStandardOutput();
    QVERIFY2(QString::fromUtf8(out).contains(startLine), out + service.readAllStandardError());
    QCOMPARE(service.state(), QProcess::Running);

    ::kill(pid_t(service.processId()), signalNumber);
    QVERIFY(service.waitForFinished(60000));
    out += service.readAllStandardOutput();
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 0);
    QCOMPARE(service.readAllStandardError(), QByteArray());

    QStringList lines;
    const QString format = cli::consoleTexts(out, lines);
    QVERIFY2(format.isEmpty(), qPrintable(format));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(startLineMatches(lines.first(), database.config()), qPrintable(lines.first()));
    QCOMPARE(lines.last(), QStringLiteral("ZorirEderer hizmeti durduruldu."));

    // No check ran: the queued mail is still waiting and nothing was written to the outbox.
    auto dm = database.connectOnly();
    QVERIFY(dm);
    QCOMPARE(
        dm->readAll(QStringLiteral("SELECT COUNT(*) AS N FROM EPOSTAQUE")).first().value(0).toInt(),
        1);
    QVERIFY(!QDir(work.filePath(QStringLiteral("outbox"))).exists() ||
            QDir(work.filePath(QStringLiteral("outbox"))).isEmpty());
}

#ifdef ZR_HAVE_SYSTEMD
// As systemd starts a Type=notify unit: a notification socket, a watchdog interval, and standard
// output connected to the journal. The service says it is ready with a status line, pings the
// watchdog, says when it stops, and writes its lines with their journal priority and without
// a time stamp of their own.
void TestCliService::speaksToSystemd() {
    TestDatabase database(TestDatabase::Kind::Sqlite);
    QTemporaryDir work;
    QString ini;
    prepare(database, TestDatabase::Kind::Sqlite, work, ini);
    if (QTest::currentTestFailed()) return;

    const QByteArray socketPath = work.filePath(QStringLiteral("notify.sock")).toUtf8();
    const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    QVERIFY(sock >= 0);
    struct CloseOnExit {
        int fd;
        ~CloseOnExit() { ::close(fd); }
    } close{sock};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    QCOMPARE(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval timeout{60, 0};  // only against a service that never says anything
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    auto receive = [&](int flags) {
        char errorBuffer[4096];
        const ssize_t n = ::recv(sock, errorBuffer, sizeof errorBuffer, flags);
        return n > 0 ? QString::fromUtf8(errorBuffer, n) : QString();
    };

    const QString output = work.filePath(QStringLiteral("journal.out"));
    {
        QFile f(output);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(output).constData(), &st), 0);
    QProcessEnvironment env = cli::environment(work.path());
    env.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromUtf8(socketPath));
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("600000000"));
    env.insert(QStringLiteral("JOURNAL_STREAM"),
               QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino)));

    QProcess service;
    service.setProcessEnvironment(env);
    service.setStandardOutputFile(output, QIODevice::Append);
    service.start(cli::binary(), {QStringLiteral("--headless"), QStringLiteral("--config"), ini});
    QVERIFY(service.waitForStarted(30000));
    QCOMPARE(receive(0), QStringLiteral("READY=1\nSTATUS=Başladı; ilk kontrol bekleniyor"));
    QCOMPARE(receive(0), QStringLiteral("WATCHDOG=1"));

    ::kill(pid_t(service.processId()), SIGTERM);
    QVERIFY(service.waitForFinished(60000));
    QCOMPARE(service.exitCode(), 0);
    // Within half the watchdog interval no second ping is due.
    QCOMPARE(receive(MSG_DONTWAIT), QStringLiteral("STOPPING=1"));
    QCOMPARE(receive(MSG_DONTWAIT), QString());

    QFile f(output);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList journal = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(journal.size(), 3);
    QVERIFY2(journal[0].startsWith(QStringLiteral("<5>")) &&
                 startLineMatches(journal[0].mid(3), database.config()),
             qPrintable(journal[0]));
    QCOMPARE(journal[1], QStringLiteral("<5>ZorirEderer hizmeti durduruldu."));
    QCOMPARE(journal[2], QString());
}
#endif

QTEST_GUILESS_MAIN(TestCliService)
#include "test_cli_service.moc"
