// The headless service (--headless) as a service manager sees it: the start line on standard
// output, no check before the interval has passed, and a clean stop with exit code 0 when it is
// asked to end.
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "data/DataModule.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "support/TestDatabase.h"
#include "test_cli_process.h"

class TestCliService : public QObject {
    Q_OBJECT

private slots:
    void startsAndStopsCleanly_data();
    void startsAndStopsCleanly();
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
    const QString ini = work.filePath(QStringLiteral("zorirederer.ini"));
    const DatabaseConfig c = database.config();
    QByteArray text = "[database]\ndriver=" + c.driver.toUtf8() + "\n";
    if (kind == TestDatabase::Kind::Sqlite)
        text += "path=" + c.path.toUtf8() + "\n";
    else
        text += "server=" + c.server.toUtf8() + "\nport=" + QByteArray::number(c.port) +
                "\ndatabase=" + c.database.toUtf8() + "\nuser=" + c.user.toUtf8() + "\n";
    text += "[mail]\ntransport=pickup\npickup_dir=outbox\n[paths]\nwork_dir=.\n";
    QVERIFY(cli::writeIni(ini, text));
    {
        // Sending on and a queued mail waiting: a check that ran too early would show.
        auto dm = database.open();
        QVERIFY(dm);
        SecretBox kasa(SecretBox::keyFileFor(ini));
        SettingsStore ayarlar(*dm, kasa);
        ayarlar.AyarlariGetir();
        dm->ayarlar.msj_ePostaAcik = true;
        dm->ayarlar.msj_KontrolDakikaAraligi = 45;
        ayarlar.AyarlariKaydet();
        dm->exec(QStringLiteral(
            "INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, MESAJTIPI, KONU, MESAJ) "
            "VALUES (0, 'alici@ornek.com.tr', 1, 1, 'Bekleyen', 'ileti')"));
    }

    const QString startLine =
        QStringLiteral("ZorirEderer hizmet olarak başladı. Kontrol aralığı: 45 dakika.");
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
    QCOMPARE(lines, (QStringList{startLine, QStringLiteral("ZorirEderer hizmeti durduruldu.")}));

    // No check ran: the queued mail is still waiting and nothing was written to the outbox.
    auto dm = database.connectOnly();
    QVERIFY(dm);
    QCOMPARE(
        dm->readAll(QStringLiteral("SELECT COUNT(*) AS N FROM EPOSTAQUE")).first().value(0).toInt(),
        1);
    QVERIFY(!QDir(work.filePath(QStringLiteral("outbox"))).exists() ||
            QDir(work.filePath(QStringLiteral("outbox"))).isEmpty());
}

QTEST_GUILESS_MAIN(TestCliService)
#include "test_cli_service.moc"
