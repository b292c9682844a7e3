// The operator's test mail, sent through a real SMTP server on loopback, and the reading of the
// SMTP settings from the inputs at the moment of use.
#include <QTest>

#include "console/Console.h"
#include "helpers/Clock.h"
#include "helpers/RegionalFormat.h"
#include "mail/SetMailSettings.h"
#include "mail/SettingsInput.h"
#include "mail/SmtpTransport.h"
#include "mail/TestMail.h"
#include "support/SmtpPeer.h"

namespace {

// The settings tab's inputs, as plain texts.
struct Inputs final : SettingsInput {
    // Loopback address, because every SmtpPeer these tests start listens on the local machine and
    // takes its port from the peer.
    QString server = QStringLiteral("127.0.0.1");
    QString port;
    QString account = QStringLiteral("hesap@firma.com.tr");
    QString password;
    QString testAddress;
    QString hourly = QStringLiteral("80");
    // Every value passed to setPortText, in order, so a test can tell whether the settings reader
    // rewrote the port input and with what; an empty list means the input was left alone.
    QStringList portInputs;  // every text the port input was given

    QString hostText() const override { return server; }
    QString portText() const override { return port; }
    void setPortText(const QString& text) override {
        port = text;
        portInputs << text;
    }
    QString accountText() const override { return account; }
    QString passwordText() const override { return password; }
    QString testAddressText() const override { return testAddress; }
    QString hourlyCapText() const override { return hourly; }
};

// Colours the console lines are compared against: black for a sent test mail, red for a failed
// one.
const Renk Black = Renk::Black;
const Renk Red = Renk::Red;

}  // namespace

class TestMailTestMail : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sent_data();
    void sent();
    void emptyAddressSendsNothing();
    void failureWritesRedLine_data();
    void failureWritesRedLine();
    void portReading_data();
    void portReading();

private:
    // Fixed time shared by every test here; the sent body's last line is built from it, which is
    // why sent() can expect the text to end in "2024 09:04:07".
    FixedClock clock_{QDateTime(QDate(2024, 3, 5), QTime(9, 4, 7))};
};

void TestMailTestMail::initTestCase() {
    // Turkish regional format is set once before any test so that dateFieldText, used for the
    // expected body, gives the same text on every machine.
    RegionalFormat::instance().configure(QStringLiteral("tr_TR"));
}

void TestMailTestMail::sent_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("envelope");

    QTest::newRow("one address") << "test@example.com" << QStringList{"test@example.com"};
    // A comma-separated address text becomes one envelope recipient per address, in the order
    // written.
    QTest::newRow("two addresses")
        << "a@example.com,b@example.com" << QStringList{"a@example.com", "b@example.com"};
}

void TestMailTestMail::sent() {
    QFETCH(QString, address);
    QFETCH(QStringList, envelope);

    SmtpPeer::Options o;
    // The peer accepts only this account and password pair, matching the account default in Inputs
    // and the password set below.
    o.auth = QStringLiteral("hesap@firma.com.tr:Gizli");
    SmtpPeer peer(o);
    QVERIFY2(peer.ok(), qPrintable(peer.error()));

    Console console(clock_);
    Inputs inputs;
    // The port comes from the peer, so the settings read from the inputs lead the transport to
    // this peer.
    inputs.port = QString::number(peer.port());
    inputs.password = QStringLiteral("Gizli");
    inputs.testAddress = address;
    SmtpTransport transport{MailConfig()};
    TestMail test(console, inputs, transport, clock_);

    QCOMPARE(test.send(), TestMail::Outcome::Sent);

    // Exactly one console line per send; only its ending is compared, so whatever comes before ">
    // " is free to change.
    QCOMPARE(console.lines().size(), 1);
    QVERIFY2(console.lines()[0].text.endsWith(
                 QStringLiteral("> ") + address +
                 QStringLiteral(" kullanıcısına TEST ePostası gönderildi ")),
             qPrintable(console.lines()[0].text));
    QCOMPARE(console.lines()[0].colour, Black);

    // The envelope sender and the login both come from the account text, not from the test
    // address.
    const QList<SmtpPeer::Received> r = peer.received();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].rcptTos, envelope);
    QCOMPARE(r[0].mailFrom, QStringLiteral("hesap@firma.com.tr"));
    QCOMPARE(r[0].login, QStringLiteral("hesap@firma.com.tr"));
    const ParsedMail& p = r[0].parsed;
    QCOMPARE(p.header("From"), QStringLiteral("hesap@firma.com.tr"));
    QCOMPARE(p.header("Subject"), QStringLiteral("ZORIREDERER TEST MESAJI"));
    QCOMPARE(p.contentType, QStringLiteral("text/plain"));
    QCOMPARE(p.attachments.size(), 0);
    // Lines end in CR LF, and the last line is the regional date text of the clock's time followed
    // by one more CR LF.
    QCOMPARE(QString::fromUtf8(p.body),
             QStringLiteral("ZORIREDERER TEST MESAJI\r\n"
                            "\r\n"
                            "BU MESAJ TEST AMACLI GONDERILMISTIR. EGER BU MESAJI ALDIYSANIZ MESAJ "
                            "AYARLARINIZ DUZGUN BIR SEKILDE CALISMAKTADIR.\r\n"
                            "IYI CALISMALAR.\r\n"
                            "\r\n"
                            "ZorirEderer\r\n") +
                 RegionalFormat::instance().dateFieldText(clock_.now()) + QStringLiteral("\r\n"));
    // The last line is the clock's time, not the machine's.
    QVERIFY(QString::fromUtf8(p.body).endsWith(QStringLiteral("2024 09:04:07\r\n")));
}

void TestMailTestMail::emptyAddressSendsNothing() {
    // No authentication is configured here, since nothing should reach the peer at all.
    SmtpPeer peer;
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    Console console(clock_);
    Inputs inputs;
    inputs.port = QStringLiteral("abc");  // the settings are still read, and the bad port shown
    inputs.testAddress = QString();
    SmtpTransport transport{MailConfig()};
    TestMail test(console, inputs, transport, clock_);

    // An empty address gives NoAddress with no console line and no connection, yet the port input
    // has still been read and rewritten to 587, so the settings are read before the address is
    // checked.
    QCOMPARE(test.send(), TestMail::Outcome::NoAddress);
    QVERIFY(console.lines().isEmpty());
    QVERIFY(peer.received().isEmpty());
    QCOMPARE(inputs.port, QStringLiteral("587"));
}

void TestMailTestMail::failureWritesRedLine_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("line");

    // The server's 535 reply is passed through into the red line after the authentication message.
    QTest::newRow("wrong password")
        << "test@example.com"
        << "yanlis"
        << "HATA: Kimlik doğrulama reddedildi: 535 5.7.8 Authentication credentials invalid";
    // Not trimmed: a blank address text is not empty, so it is sent and refused.
    QTest::newRow("blank address") << " "
                                   << "Gizli"
                                   << "HATA: Alıcı adresi yok.";
    // An address with no @ is refused before anything is sent, and the text is quoted in the
    // message.
    QTest::newRow("address without at") << "test"
                                        << "Gizli"
                                        << "HATA: Geçersiz alıcı adresi: \"test\"";
}

void TestMailTestMail::failureWritesRedLine() {
    QFETCH(QString, address);
    QFETCH(QString, password);
    QFETCH(QString, line);

    SmtpPeer::Options o;
    o.auth = QStringLiteral("hesap@firma.com.tr:Gizli");
    SmtpPeer peer(o);
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    Console console(clock_);
    Inputs inputs;
    inputs.port = QString::number(peer.port());
    inputs.password = password;
    inputs.testAddress = address;
    SmtpTransport transport{MailConfig()};
    TestMail test(console, inputs, transport, clock_);

    // Every failure row gives Error, writes exactly one red line and delivers nothing to the peer.
    QCOMPARE(test.send(), TestMail::Outcome::Error);
    QCOMPARE(console.lines().size(), 1);
    QVERIFY2(console.lines()[0].text.endsWith(QStringLiteral("> ") + line),
             qPrintable(console.lines()[0].text));
    // The password is never echoed; for the wrong-password row this checks "yanlis", for the
    // others "Gizli".
    QVERIFY(!console.lines()[0].text.contains(password));
    QCOMPARE(console.lines()[0].colour, Red);
    QVERIFY(peer.received().isEmpty());
}

void TestMailTestMail::portReading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("written");

    // A port is taken only when the text is digits, with leading blanks allowed: " 25" gives 25
    // and the input keeps its text, hence the empty written lists.
    QTest::newRow("number") << "2525" << 2525 << QStringList();
    QTest::newRow("leading blank") << " 25" << 25 << QStringList();
    // Any other text, including trailing blanks or line breaks, an empty text, or a number too
    // large for 32 bits, falls back to 587 and writes "587" into the input exactly once.
    QTest::newRow("letters") << "abc" << 587 << QStringList{"587"};
    QTest::newRow("trailing blank") << "30 " << 587 << QStringList{"587"};
    QTest::newRow("trailing line break") << "25\n" << 587 << QStringList{"587"};
    QTest::newRow("empty") << "" << 587 << QStringList{"587"};
    QTest::newRow("beyond 32 bits") << "99999999999" << 587 << QStringList{"587"};
}

void TestMailTestMail::portReading() {
    QFETCH(QString, text);
    QFETCH(int, port);
    QFETCH(QStringList, written);

    Inputs inputs;
    inputs.server = QStringLiteral("smtp.firma.com.tr");
    inputs.port = text;
    inputs.password = QStringLiteral("s");
    // SetMailSettings reads every field from the inputs at the moment of the call; host, account
    // and password are carried through unchanged.
    const SmtpSettings s = SetMailSettings(inputs);
    QCOMPARE(s.port, port);
    QCOMPARE(inputs.portInputs, written);
    QCOMPARE(s.host, QStringLiteral("smtp.firma.com.tr"));
    QCOMPARE(s.username, QStringLiteral("hesap@firma.com.tr"));
    QCOMPARE(s.password, QStringLiteral("s"));
}

QTEST_GUILESS_MAIN(TestMailTestMail)
#include "test_mail_testmail.moc"
