// The test mail from the command line (--test-mail) with the settings saved in the database,
// against a real SMTP server on loopback.
#include <QTemporaryDir>
#include <QTest>

#include "data/DataModule.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "support/SmtpPeer.h"
#include "support/TestDatabase.h"
#include "test_cli_process.h"

namespace {
// Serves as the SMTP login and, as testMail checks, as the envelope sender of the test mail.
const QString Account = QStringLiteral("bildirim@ornek-gumruk.com.tr");
// The peer accepts this password (o.auth in testMail). The wrong-password row stores
// "Yanlis-SMTP-Parola-3" instead. Both contain "Parola", so the final check searches standard
// output and error for that one word and catches either password.
const QString Password = QStringLiteral("Gizli-SMTP-Parola-9");

// A settings file beside a SQLite database whose settings row is saved as the window's save
// leaves it, the password protected with the key file beside the settings file.
bool install(TestDatabase& db, const QString& ini, int port, const QString& password,
             const QString& address) {
    // The ini names only the SQLite path and transport=smtp. Server, port, account and addresses
    // go into the settings row below.
    if (!cli::writeIni(ini, "[database]\ndriver=sqlite\npath=" + db.config().path.toUtf8() +
                                "\n[mail]\ntransport=smtp\n[paths]\nwork_dir=.\n"))
        return false;
    // A null data module makes install return false, so the caller's QVERIFY fails instead of the
    // test going on without settings.
    auto dm = db.open();
    if (!dm) return false;
    // SecretBox or the store may throw. The exception becomes a warning and a false result, so a
    // failed save shows as a failed QVERIFY rather than an uncaught exception.
    try {
        // The key file path is derived from the ini path. missingKeyFile derives it the same way
        // to delete that file.
        SecretBox secretBox(SecretBox::keyFileFor(ini));
        SettingsStore settings(*dm, secretBox);
        // Load first and copy the loaded record, so fields not set below are saved back with the
        // values just read.
        settings.AyarlariGetir();
        SettingsRecord record = settings.record();
        record.msj_ePostaAcik = true;
        record.msj_ePostaSunucuAdi = QStringLiteral("127.0.0.1");
        // Either the peer's listening port or SmtpPeer::closedPort(), depending on the row's
        // serverListens column.
        record.msj_ePostaSunucuPort = port;
        record.msj_ePostaHesapAdi = Account;
        record.msj_ePostaSifre = password;
        // The "empty test address" row passes an empty string here.
        record.msj_ePostaTestAdres = address;
        settings.AyarlariKaydet(record);
    } catch (const std::exception& e) {
        qWarning("settings could not be saved: %s", e.what());
        return false;
    }
    return true;
}
}  // namespace

class TestCliTestMail : public QObject {
    Q_OBJECT

private slots:
    void testMail_data();
    void testMail();
    void missingKeyFile_data();
    void missingKeyFile();
};

void TestCliTestMail::testMail_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("serverListens");
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<int>("exitCode");
    // On success this is the exact line expected. On failure it is only a prefix that the line
    // must start with and go beyond. Empty means no console line at all.
    QTest::addColumn<QString>(
        "consoleLine");                      // the one line on standard output; a prefix for errors
    QTest::addColumn<QString>("errorText");  // standard error
    QTest::addColumn<bool>("delivered");

    const QString ok = QStringLiteral("test@ornek.com.tr kullanıcısına TEST ePostası gönderildi ");
    QTest::newRow("delivered with login")
        << "test@ornek.com.tr" << true << Password << 0 << ok << "" << true;
    // The settings point at SmtpPeer::closedPort() instead of the peer. The row expects exit code
    // 1, a line starting "HATA: " and nothing received.
    QTest::newRow("closed port") << "test@ornek.com.tr" << false << Password << 1 << "HATA: "
                                 << "" << false;
    // The peer still listens, but the stored password differs from the one in o.auth. The row
    // expects exit code 1 and no delivery.
    QTest::newRow("wrong password")
        << "test@ornek.com.tr" << true << "Yanlis-SMTP-Parola-3" << 1 << "HATA: "
        << "" << false;
    // Here the only output is this exact text on standard error; standard output must hold no
    // console lines.
    QTest::newRow("empty test address")
        << "" << true << Password << 1 << ""
        << "HATA: Test ePostası gönderim adresi boş; ayarlardan bir adres giriniz.\n"
        << false;
}

void TestCliTestMail::testMail() {
    QFETCH(QString, address);
    QFETCH(bool, serverListens);
    QFETCH(QString, storedPassword);
    QFETCH(int, exitCode);
    QFETCH(QString, consoleLine);
    QFETCH(QString, errorText);
    QFETCH(bool, delivered);

    // The peer is built for every row, including the closed port, so received() can show that
    // nothing arrived.
    SmtpPeer::Options o;
    o.auth = Account + QLatin1Char(':') + Password;
    SmtpPeer peer(o);
    QVERIFY2(peer.ok(), qPrintable(peer.error()));

    TestDatabase db(TestDatabase::Kind::Sqlite);
    QTemporaryDir work;
    const QString ini = work.filePath(QStringLiteral("zorirederer.ini"));
    QVERIFY(install(db, ini, serverListens ? peer.port() : SmtpPeer::closedPort(), storedPassword,
                    address));

    const cli::Result r = cli::run({QStringLiteral("--test-mail"), QStringLiteral("--config"), ini},
                                   cli::environment(work.path()));
    QVERIFY2(r.finished, r.describe());
    QCOMPARE(r.status, QProcess::NormalExit);
    // QVERIFY2 rather than QCOMPARE, so a mismatch prints r.describe().
    QVERIFY2(r.exitCode == exitCode, r.describe());
    QCOMPARE(r.errText(), errorText);
    QStringList lines;
    const QString format = cli::consoleTexts(r.out, lines);
    QVERIFY2(format.isEmpty(), qPrintable(format));
    if (consoleLine.isEmpty()) {
        QCOMPARE(lines, QStringList());
    } else {
        QCOMPARE(lines.size(), 1);
        // For a failure the line must be longer than "HATA: ", so a reason has to follow the
        // prefix.
        if (exitCode == 0)
            QCOMPARE(lines.first(), consoleLine);
        else
            QVERIFY2(
                lines.first().startsWith(consoleLine) && lines.first().size() > consoleLine.size(),
                qPrintable(lines.first()));
    }
    // Neither password is ever printed.
    QVERIFY(!r.out.contains("Parola") && !r.err.contains("Parola"));

    const QList<SmtpPeer::Received> received = peer.received();
    // Only "delivered with login" expects a message; the other three rows expect none.
    QCOMPARE(received.size(), delivered ? 1 : 0);
    if (delivered) {
        const SmtpPeer::Received& m = received.first();
        QCOMPARE(m.login, Account);
        QCOMPARE(m.mailFrom, Account);
        // Exactly one recipient, the configured test address.
        QCOMPARE(m.rcptTos, QStringList{address});
        QCOMPARE(m.parsed.header(QStringLiteral("Subject")),
                 QStringLiteral("ZORIREDERER TEST MESAJI"));
        QVERIFY(QString::fromUtf8(m.parsed.body)
                    .contains(QStringLiteral("BU MESAJ TEST AMACLI GONDERILMISTIR.")));
    }
}

// All three modes are expected to fail in the same way when the key file is gone.
void TestCliTestMail::missingKeyFile_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("--test-mail") << "--test-mail";
    QTest::newRow("--once") << "--once";
    QTest::newRow("--headless") << "--headless";
}

// A protected password whose key file has gone: a clear message naming the key file, and the
// stored password is kept for the day the file is put back.
void TestCliTestMail::missingKeyFile() {
    QFETCH(QString, mode);

    SmtpPeer peer;
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    TestDatabase db(TestDatabase::Kind::Sqlite);
    QTemporaryDir work;
    const QString ini = work.filePath(QStringLiteral("zorirederer.ini"));
    QVERIFY(install(db, ini, peer.port(), Password, QStringLiteral("test@ornek.com.tr")));
    auto dm = db.connectOnly();
    QVERIFY(dm);
    const QString stored = dm->readAll(QStringLiteral("SELECT EPOSTASIFRE FROM MESAJAYAR"))
                               .first()
                               .value(0)
                               .toString();
    // The stored value is non-empty and does not contain the plain password, so it was saved
    // protected before the key file is removed.
    QVERIFY(!stored.isEmpty() && !stored.contains(Password));
    const QString keyFile = SecretBox::keyFileFor(ini);
    QVERIFY(QFile::remove(keyFile));

    const cli::Result r =
        cli::run({mode, QStringLiteral("--config"), ini}, cli::environment(work.path()));
    QVERIFY2(r.finished, r.describe());
    QCOMPARE(r.status, QProcess::NormalExit);
    // Exit code 4 in every mode, with nothing on standard output.
    QCOMPARE(r.exitCode, 4);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(
        r.errText(),
        QStringLiteral("HATA: Ayarlar yüklenemedi: Şifre anahtar dosyası bulunamadı: %1. Kayıtlı "
                       "şifreler bu dosya olmadan açılamaz; dosyayı geri yükleyin ya da şifreleri "
                       "ayarlardan yeniden girin.\n")
            .arg(keyFile));
    QCOMPARE(peer.received().size(), 0);
    QVERIFY(!QFile::exists(keyFile));  // no new key that could never open the stored password
    // The stored column is still exactly the value read before the run.
    QCOMPARE(dm->readAll(QStringLiteral("SELECT EPOSTASIFRE FROM MESAJAYAR"))
                 .first()
                 .value(0)
                 .toString(),
             stored);
}

QTEST_GUILESS_MAIN(TestCliTestMail)
#include "test_cli_testmail.moc"
