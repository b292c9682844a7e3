// One check (--once) against an SMTP server that fails in one way each time: what the console
// says, that every queued row stays and nothing is logged, how many connections the check made
// for three queued rows (one for the whole drain while the server keeps it), and the exit code.
// A server that cannot be reached or refuses the login costs one connection per check, not one
// per row. The time-outs are cut to one second in the
// settings file, so that no test waits out the real ones.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "data/DataModule.h"
#include "helpers/AppError.h"
#include "support/FaultPeer.h"
#include "support/SmtpPeer.h"
#include "support/TestDatabase.h"
#include "test_cli_process.h"

namespace {

const QString Password = QStringLiteral("Gizli-Parola-1923");
const int RowCount = 3;

}  // namespace

class TestCliMailFaults : public QObject {
    Q_OBJECT

private slots:
    void faults_data();
    void faults();
    void loginQuotedBackRevealsNothing();
};

void TestCliMailFaults::faults_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("refused");  // nothing listens on the port
    // True: the first failure ends the check's sending with one line naming the server.
    QTest::addColumn<bool>("wholeCheck");
    QTest::addColumn<QString>("reason");  // what the red line(s) must say
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("exitCode");
    // "connection verb" as the server saw them, where the order of the session is the point.
    QTest::addColumn<QString>("exchange");

    // The rows of a drain share one connection. A completed DATA ends the mail transaction on the
    // server's side: the next MAIL FROM follows on the same connection without EHLO or RSET.
    QTest::newRow("well-behaved server")
        << "none" << false << false << QString() << 1 << 0
        << "1 EHLO,1 MAIL,1 RCPT,1 DATA,1 MAIL,1 RCPT,1 DATA,1 MAIL,1 RCPT,1 DATA,1 QUIT";
    // A server that ends a session between two mails: the next mail goes over a new connection,
    // every row exactly once.
    QTest::newRow("closed after two mails")
        << "close-after-2" << false << false << QString() << 2 << 0
        << "1 EHLO,1 MAIL,1 RCPT,1 DATA,1 MAIL,1 RCPT,1 DATA,2 EHLO,2 MAIL,2 RCPT,2 DATA,2 QUIT";
    QTest::newRow("421 to the third MAIL FROM")
        << "421-after-2" << false << false << QString() << 2 << 0
        << "1 EHLO,1 MAIL,1 RCPT,1 DATA,1 MAIL,1 RCPT,1 DATA,1 MAIL,2 EHLO,2 MAIL,2 RCPT,2 DATA,"
           "2 QUIT";
    QTest::newRow("connection refused")
        << "none" << true << true << "SMTP sunucusuna bağlanılamadı: " << -1 << 5 << QString();
    QTest::newRow("silent at greeting")
        << "greet-silent" << false << true << "SMTP sunucusu zamanında yanıt vermedi: " << 1 << 5
        << QString();
    QTest::newRow("421 at greeting")
        << "greet-421" << false << true << "SMTP sunucusu bağlantıyı reddetti: 421 4.3.2" << 1 << 5
        << QString();
    QTest::newRow("535 to the login")
        << "auth-535" << false << true << "Kimlik doğrulama reddedildi: 535 5.7.8" << 1 << 5
        << QString();
    QTest::newRow("450 to RCPT") << "rcpt-450" << false << false << "Alıcı reddedildi: 450 4.2.0"
                                 << 3 << 5 << QString();
    QTest::newRow("550 to RCPT") << "rcpt-550" << false << false << "Alıcı reddedildi: 550 5.1.1"
                                 << 3 << 5 << QString();
    QTest::newRow("452 after the data")
        << "data-452" << false << false << "Mesaj reddedildi: 452 4.3.1" << 3 << 5 << QString();
    QTest::newRow("554 after the data")
        << "data-554" << false << false << "Mesaj reddedildi: 554 5.7.1" << 3 << 5 << QString();
    QTest::newRow("dropped in the data")
        << "data-drop" << false << false << "SMTP bağlantısı koptu: " << 3 << 5 << QString();
    QTest::newRow("silent after the data")
        << "data-silent" << false << true << "SMTP sunucusu zamanında yanıt vermedi: " << 1 << 5
        << QString();
}

void TestCliMailFaults::faults() {
    QFETCH(QString, fault);
    QFETCH(bool, refused);
    QFETCH(bool, wholeCheck);
    QFETCH(QString, reason);
    QFETCH(int, connections);
    QFETCH(int, exitCode);
    QFETCH(QString, exchange);

    FaultPeer peer(fault);
    QVERIFY(peer.port() != 0);
    const quint16 port = refused ? SmtpPeer::closedPort() : peer.port();
    const QString server = QStringLiteral("127.0.0.1:%1").arg(port);

    TestDatabase db(TestDatabase::Kind::Sqlite);
    QTemporaryDir work;
    const QString ini = work.filePath(QStringLiteral("zorirederer.ini"));
    QVERIFY(cli::writeIni(ini, "[database]\ndriver=sqlite\npath=" + db.config().path.toUtf8() +
                                   "\n[mail]\ntransport=smtp\nconnect_timeout=1\n"
                                   "reply_timeout=1\n[paths]\nwork_dir=.\n"));
    {
        auto dm = db.open();
        QVERIFY(dm);
        saveFaultPeerSettings(*dm, ini, port, Password);
        for (int i = 1; i <= RowCount; ++i)
            dm->exec(QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, "
                                    "MESAJTIPI, KONU, MESAJ) VALUES (0, ?, 1, 1, ?, 'ileti')"),
                     {QStringLiteral("alici%1@ornek.com.tr").arg(i),
                      QStringLiteral("Bildirim %1").arg(i)});
    }

    const cli::Result r = cli::run({QStringLiteral("--once"), QStringLiteral("--config"), ini},
                                   cli::environment(work.path()));
    QVERIFY2(r.finished, r.describe());
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.exitCode == exitCode, r.describe());
    QCOMPARE(r.err, QByteArray());
    QVERIFY(!r.out.contains(Password.toUtf8()));

    QStringList got;
    const QString format = cli::consoleTexts(r.out, got);
    QVERIFY2(format.isEmpty(), qPrintable(format));
    QVERIFY2(got.size() >= 3, r.describe());
    QCOMPARE(got.first(), QStringLiteral("Son bir saatte giden mesaj sayısı: 0"));
    QCOMPARE(got.at(1), QStringLiteral("Mail gönderimleri kontrol ediliyor."));
    QCOMPARE(got.last(), QStringLiteral("İşlemler tamamlandı."));
    const QStringList sending = got.mid(2, got.size() - 3);
    if (reason.isEmpty()) {
        QCOMPARE(sending.size(), RowCount);
        for (const QString& line : sending)
            QVERIFY2(line.endsWith(QStringLiteral("konulu mesaj gönderildi.")), qPrintable(line));
    } else if (wholeCheck) {
        // One line for the whole check, naming the server.
        QCOMPARE(sending.size(), 1);
        const QString lead = QStringLiteral(
                                 "HATA: ePosta sunucusu (%1) kullanılamıyor; bu "
                                 "kontrolde başka ePosta gönderilmeyecek: ")
                                 .arg(server);
        QVERIFY2(sending.first().startsWith(lead + reason), qPrintable(sending.first()));
        // Then what to look at: the account and password for a refused login, the server's
        // name and port (and whether it runs) for one that cannot be reached or talked to.
        const AppError::Kind kind = fault == QLatin1String("auth-535")
                                       ? AppError::Kind::MailLogin
                                       : AppError::Kind::MailConnection;
        QVERIFY2(sending.first().endsWith(QLatin1Char(' ') + AppError::whatToCheck(kind)),
                 qPrintable(sending.first()));
    } else {
        // One line per row, each with the server's reason.
        QCOMPARE(sending.size(), RowCount);
        for (int i = 0; i < RowCount; ++i)
            QVERIFY2(
                sending.at(i).startsWith(
                    QStringLiteral("HATA: (Bildirim %1) konulu mesaj gönderilemedi!").arg(i + 1) +
                    reason),
                qPrintable(sending.at(i)));
    }

    if (!exchange.isEmpty()) QCOMPARE(peer.commands().join(QLatin1Char(',')), exchange);
    if (connections >= 0) QCOMPARE(peer.connections(), connections);
    // A server gone silent is cut off at once: the client does not say QUIT to it and wait once
    // more for its answer.
    if (fault.endsWith(QLatin1String("-silent")))
        QVERIFY2(!peer.commands().contains(QStringLiteral("1 QUIT")),
                 qPrintable(peer.commands().join(QLatin1Char(','))));

    // Every row not sent stays queued and unlogged; a sent row is logged and gone.
    const int sent = reason.isEmpty() ? RowCount : 0;
    QCOMPARE(peer.accepted(), sent);
    auto dm = db.connectOnly();
    QVERIFY(dm);
    QCOMPARE(dm->readAll(QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")).first().value(0).toInt(),
             RowCount - sent);
    QCOMPARE(
        dm->readAll(QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG")).first().value(0).toInt(),
        sent);
}

// A server whose 535 quotes the login it was sent: in the base64 lines of AUTH LOGIN, decoded, and
// in AUTH PLAIN's form. Neither the console, the journal, the attempts table nor --status repeats
// any of them; the reason itself still reads.
void TestCliMailFaults::loginQuotedBackRevealsNothing() {
    const QString password = QStringLiteral("Gizli şifre-1923");
    const QString account = QStringLiteral("gonderen@ornek-gumruk.com.tr");
    const QList<QByteArray> secrets{
        password.toUtf8(), password.toUtf8().toBase64(),
        (QByteArray(1, '\0') + account.toUtf8() + QByteArray(1, '\0') + password.toUtf8()).toBase64()};
    auto scrubbed = [&](const QByteArray& text) {
        for (const QByteArray& g : secrets)
            if (text.contains(g)) return false;
        return text.contains("********");
    };

    FaultPeer peer(QStringLiteral("auth-535-echo"));
    QVERIFY(peer.port() != 0);
    TestDatabase db(TestDatabase::Kind::Sqlite);
    QTemporaryDir work;
    const QString ini = work.filePath(QStringLiteral("zorirederer.ini"));
    QVERIFY(cli::writeIni(ini, "[database]\ndriver=sqlite\npath=" + db.config().path.toUtf8() +
                                   "\n[mail]\ntransport=smtp\nconnect_timeout=5\n"
                                   "reply_timeout=5\n[paths]\nwork_dir=.\n"));
    {
        auto dm = db.open();
        QVERIFY(dm);
        saveFaultPeerSettings(*dm, ini, peer.port(), password);
        dm->exec(
            QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, MESAJTIPI, "
                           "KONU, MESAJ) VALUES (0, 'alici@ornek.com.tr', 1, 1, 'Fatura', "
                           "'ileti')"));
    }
    const QProcessEnvironment env = cli::environment(work.path());
    const cli::Result r =
        cli::run({QStringLiteral("--once"), QStringLiteral("--config"), ini}, env);
    QVERIFY2(r.finished && r.exitCode == 5, r.describe());
    QVERIFY2(r.out.contains("Kimlik doğrulama reddedildi: 535 5.7.8 Authentication failed: got "),
             r.describe());
    // The server did quote it: the test would prove nothing otherwise.
    QVERIFY(peer.commands().contains(QStringLiteral("1 AUTH")));
    QVERIFY2(scrubbed(r.out), r.describe());
    for (const QByteArray& g : secrets) QVERIFY2(!r.err.contains(g), r.describe());

    // The same check with its lines going straight into the journal.
    const QString journal = work.filePath(QStringLiteral("journal.out"));
    {
        QFile f(journal);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(journal).constData(), &st), 0);
    QProcessEnvironment journalEnv = env;
    journalEnv.insert(
        QStringLiteral("JOURNAL_STREAM"),
        QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino)));
    QProcess p;
    p.setProcessEnvironment(journalEnv);
    p.setStandardOutputFile(journal, QIODevice::Append);
    p.start(cli::binary(), {QStringLiteral("--once"), QStringLiteral("--config"), ini});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 5);
    QFile jf(journal);
    QVERIFY(jf.open(QIODevice::ReadOnly));
    const QByteArray rows = jf.readAll();
    QVERIFY2(rows.contains("<3>HATA: ePosta sunucusu"), rows);
    QVERIFY2(scrubbed(rows), rows);

    // The attempts table, and what --status makes of it.
    {
        auto dm = db.connectOnly();
        QVERIFY(dm);
        const QByteArray stored = dm->readAll(QStringLiteral("SELECT SONHATA FROM EPOSTADENEME"))
                                        .first()
                                        .value(0)
                                        .toString()
                                        .toUtf8();
        QVERIFY2(stored.contains("Kimlik doğrulama reddedildi: 535"), stored);
        QVERIFY2(scrubbed(stored), stored);
    }
    for (const QStringList& args :
         {QStringList{QStringLiteral("--status")},
          QStringList{QStringLiteral("--status"), QStringLiteral("--json")}}) {
        const cli::Result s = cli::run(args + QStringList{QStringLiteral("--config"), ini}, env);
        // The checks that met the refused login failed: that goes before the failing row.
        QVERIFY2(s.finished && s.exitCode == 7, s.describe());
        QVERIFY2(s.out.contains("Kimlik doğrulama reddedildi: 535"), s.describe());
        QVERIFY2(scrubbed(s.out), s.describe());
    }

    // A text an earlier version stored (the clear password replaced, its PLAIN form kept) is
    // scrubbed on its way out too.
    {
        auto dm = db.connectOnly();
        QVERIFY(dm);
        dm->exec(QStringLiteral("UPDATE EPOSTADENEME SET SONHATA = ?"),
                 {QStringLiteral("Kimlik doğrulama reddedildi: 535 as PLAIN ") +
                  QString::fromLatin1(secrets[2])});
        dm->exec(QStringLiteral("UPDATE KONTROLDURUMU SET HATA = ?"),
                 {QStringLiteral("Kimlik doğrulama reddedildi: 535 as PLAIN ") +
                  QString::fromLatin1(secrets[2])});
    }
    const cli::Result old = cli::run(
        {QStringLiteral("--status"), QStringLiteral("--json"), QStringLiteral("--config"), ini},
        env);
    QVERIFY2(old.finished && old.exitCode == 7, old.describe());
    QVERIFY2(old.out.count("as PLAIN ********") == 2, old.describe());
    QVERIFY2(!old.out.contains(secrets[2]), old.describe());
}

QTEST_GUILESS_MAIN(TestCliMailFaults)
#include "test_cli_mail_faults.moc"
