// SMTP sending against a real server on loopback (Debian's aiosmtpd, tests/peers/smtp_peer.py).
// What the server stored is read back with a mail reader of its own, so these tests see what a
// recipient would see.
#include <QFile>
#include <QHostInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "mail/MailTransport.h"
#include "mail/SmtpTransport.h"
#include "support/SmtpPeer.h"

// Registers SmtpPeer::Options with Qt's meta-type system so it can serve as a QTest data column in
// authentication_data and serverFailures_data; QFETCH of an undeclared type would not compile.
Q_DECLARE_METATYPE(SmtpPeer::Options)

namespace {

// Aims the transport at the peer on the IPv4 loopback address and at whatever port the peer
// reports. User and password default to null strings, so the callers that pass neither send with
// no login configured.
SmtpSettings settings(const SmtpPeer& peer, const QString& user = QString(),
                     const QString& password = QString()) {
    SmtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = peer.port();
    s.username = user;
    s.password = password;
    return s;
}

// Builds a one-recipient mail that each test changes as it needs. The body ends in CRLF, so tests
// can compare the parsed body with m.body exactly.
OutgoingMail outgoingMail(const QString& to = QStringLiteral("alici@example.com")) {
    OutgoingMail m;
    m.from = QStringLiteral("hesap@firma.com.tr");
    m.to = to;
    m.subject = QStringLiteral("Deneme");
    m.body = QStringLiteral("Merhaba\r\n");
    return m;
}

// A config that names the smtp transport and sets nothing else; the TLS tests copy it and then set
// caFile, tlsVerify or tlsRequired.
MailConfig plainTextConfig() {
    MailConfig cfg;
    cfg.transport = QStringLiteral("smtp");
    return cfg;
}

// Sends and returns the error text, or a null text when the server accepted the mail.
QString send(const MailConfig& cfg, const SmtpSettings& s, const OutgoingMail& m) {
    // A new SmtpTransport is built for every call, so no transport object is shared between sends.
    try {
        SmtpTransport(cfg).send(s, m);
        return QString();
    } catch (const MailError& e) {
        // A thrown error whose text is null is turned into a visible placeholder, so it can never
        // compare equal to the null string that stands for success.
        return e.text().isNull() ? QStringLiteral("(empty error text)") : e.text();
    }
}

}  // namespace

// Stops the current test when the peer failed to start, and puts the peer's own error text in the
// failure message; every test uses it right after building a peer.
#define REQUIRE_PEER(peer) QVERIFY2((peer).ok(), qPrintable((peer).error()))

// Each slot starts its own SmtpPeer, sends through SmtpTransport, then checks what the peer
// recorded: the envelope, the raw and parsed message, and each AUTH attempt. A slot ending in
// _data supplies the rows for the slot of the same name.
class TestMailSmtp : public QObject {
    Q_OBJECT

private slots:
    void plainSend();
    void recipientList_data();
    void recipientList();
    void attachmentsRoundTrip();
    void nonAsciiSubject();
    void lineBreakInSubjectAddsNoRecipient();
    void linesStartingWithADot();

    void authentication_data();
    void authentication();
    void wrongPassword();
    void heloWhenEhloRefused();

    void starttlsBeforePassword();
    void unknownCertificateRefused();
    void verificationCanBeTurnedOff();
    void port465SpeaksTlsFromTheStart();

    void serverFailures_data();
    void serverFailures();
    void tlsRequired_data();
    void tlsRequired();
    void refusedBeforeConnecting_data();
    void refusedBeforeConnecting();

    void partialRefusal_data();
    void partialRefusal();

private:
    // Holds the attachment files written by attachmentsRoundTrip; QTemporaryDir removes the
    // directory when the test object is destroyed.
    QTemporaryDir dir_;
};

// Covers the simplest path: no login, no TLS, one recipient. The body has a blank line and
// non-ASCII letters, which must survive the encoding.
void TestMailSmtp::plainSend() {
    SmtpPeer peer;
    REQUIRE_PEER(peer);
    OutgoingMail m = outgoingMail();
    m.body = QStringLiteral("Birinci satır\r\n\r\nSon satır: ğüşıöç\r\n");
    QCOMPARE(send(plainTextConfig(), settings(peer), m), QString());

    // received() holds one entry per message the peer accepted, so a size of 1 shows a single
    // completed transaction.
    const QList<SmtpPeer::Received> r = peer.received();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].mailFrom, QStringLiteral("hesap@firma.com.tr"));
    QCOMPARE(r[0].rcptTos, QStringList{"alici@example.com"});
    // The greeting name the client gave must be the local host name as Qt reports it.
    QCOMPARE(r[0].hostName, QHostInfo::localHostName());
    // With no user name in the settings, the session stays plain and no AUTH command is sent at
    // all.
    QVERIFY(!r[0].tls);
    QCOMPARE(r[0].login, QString());
    QVERIFY(peer.authAttempts().isEmpty());

    const ParsedMail& p = r[0].parsed;
    // Any structural problems the peer's parser noted are joined into the failure message, so the
    // message shows why the test failed.
    QVERIFY2(p.defects.isEmpty(), qPrintable(p.defects.join(u' ')));
    QCOMPARE(p.header("From"), QStringLiteral("hesap@firma.com.tr"));
    QCOMPARE(p.header("To"), QStringLiteral("alici@example.com"));
    QCOMPARE(p.header("Subject"), QStringLiteral("Deneme"));
    QCOMPARE(p.header("MIME-Version"), QStringLiteral("1.0"));
    QVERIFY(!p.header("Date").isEmpty());
    QVERIFY(p.header("Message-ID").endsWith(QStringLiteral("@firma.com.tr>")));
    QCOMPARE(p.contentType, QStringLiteral("text/plain"));
    // The charset is lowered before comparing, so either spelling of utf-8 passes.
    QCOMPARE(p.bodyCharset.toLower(), QStringLiteral("utf-8"));
    QCOMPARE(p.bodyTransferEncoding, QStringLiteral("quoted-printable"));
    // After quoted-printable decoding the bytes are read as UTF-8 and must equal the original
    // body, non-ASCII letters included.
    QCOMPARE(QString::fromUtf8(p.body), m.body);
}

// Each row gives the To text as typed, the addresses expected in RCPT TO in that order, and the
// display names paired with them in the parsed To header; an empty name means none was given.
void TestMailSmtp::recipientList_data() {
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("envelope");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("blanks around entries")
        << "  a@x.com ,b@y.com  ,   c@z.com " << QStringList{"a@x.com", "b@y.com", "c@z.com"}
        << QStringList{"", "", ""};
    QTest::newRow("display names")
        << "Ali Veli <a@x.com>, Ayşe Çelik <b@y.com>" << QStringList{"a@x.com", "b@y.com"}
        << QStringList{"Ali Veli", "Ayşe Çelik"};
    // Two commas in a row make an empty entry; it is dropped, leaving two recipients instead of
    // three.
    QTest::newRow("empty entry between")
        << "a@x.com,,b@y.com" << QStringList{"a@x.com", "b@y.com"} << QStringList{"", ""};
}

void TestMailSmtp::recipientList() {
    QFETCH(QString, to);
    QFETCH(QStringList, envelope);
    QFETCH(QStringList, names);

    SmtpPeer peer;
    REQUIRE_PEER(peer);
    QCOMPARE(send(plainTextConfig(), settings(peer), outgoingMail(to)), QString());

    const QList<SmtpPeer::Received> r = peer.received();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].rcptTos, envelope);
    QList<QPair<QString, QString>> expected;
    // Pairs names with addresses by index, so names and envelope must have the same length in
    // every row.
    for (int i = 0; i < envelope.size(); ++i) expected.append({names[i], envelope[i]});
    QCOMPARE(r[0].parsed.to, expected);
    // The whole list goes into To only; no Cc or Bcc header is made from it.
    QCOMPARE(r[0].parsed.headerCount("Cc"), 0);
    QCOMPARE(r[0].parsed.headerCount("Bcc"), 0);
}

// Both attachments hold sequences that matter to SMTP framing, and both must come back byte for
// byte together with their file names.
void TestMailSmtp::attachmentsRoundTrip() {
    QByteArray binary;
    // All 256 byte values, NUL and bytes above 0x7F included.
    for (int i = 0; i < 256; ++i) binary.append(static_cast<char>(i));
    // Adds a CRLF, dot, CRLF sequence, which would end DATA if it were sent raw, and a dot
    // followed by a bare LF. Then it repeats the 256 bytes, giving 256 + 6 + 256 = 518 bytes.
    binary += "\r\n.\r\n.\n" + binary;
    // A text attachment with a line holding a single dot.
    const QByteArray html = "<html>\r\n.\r\n<body>Bakiye listesi</body></html>\r\n";
    // The name has a dotted capital I, other non-ASCII letters and a space, so the filename
    // parameter must be encoded and then decoded back to the same text.
    const QString path1 = dir_.filePath(QStringLiteral("İTHALAT_çğüşö 2024.html"));
    const QString path2 = dir_.filePath(QStringLiteral("ek2.pdf"));
    // Each QFile is closed as its loop pass ends, so the data is on disk before the send reads it.
    for (const auto& [path, data] : {std::pair{path1, html}, std::pair{path2, binary}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    SmtpPeer peer;
    REQUIRE_PEER(peer);
    OutgoingMail m = outgoingMail();
    m.body = QStringLiteral("Bakiye listesi raporu mesaj ekindeki dosyada yer almaktadır.\r\n");
    // The attachments are listed in this order and the parsed ones are checked by index, so the
    // order must be kept.
    m.attachments = {path1, path2};
    QCOMPARE(send(plainTextConfig(), settings(peer), m), QString());

    const QList<SmtpPeer::Received> r = peer.received();
    QCOMPARE(r.size(), 1);
    const ParsedMail& p = r[0].parsed;
    QVERIFY2(p.defects.isEmpty(), qPrintable(p.defects.join(u' ')));
    // With attachments present, the top level becomes multipart/mixed and the text body stays
    // text/plain inside it.
    QCOMPARE(p.contentType, QStringLiteral("multipart/mixed"));
    QCOMPARE(p.bodyContentType, QStringLiteral("text/plain"));
    QCOMPARE(QString::fromUtf8(p.body), m.body);
    QCOMPARE(p.attachments.size(), 2);
    QCOMPARE(p.attachments[0].filename, QStringLiteral("İTHALAT_çğüşö 2024.html"));
    QCOMPARE(p.attachments[0].data, html);
    QCOMPARE(p.attachments[1].filename, QStringLiteral("ek2.pdf"));
    QCOMPARE(p.attachments[1].data, binary);
    // Every attachment, the .html one included, is sent as application/octet-stream with base64,
    // whatever its extension.
    for (const ParsedMail::Attachment& a : p.attachments) {
        QCOMPARE(a.contentType, QStringLiteral("application/octet-stream"));
        QCOMPARE(a.disposition, QStringLiteral("attachment"));
        QCOMPARE(a.transferEncoding, QStringLiteral("base64"));
    }
}

// A non-ASCII subject must decode back to the same text while the raw header stays 7-bit.
void TestMailSmtp::nonAsciiSubject() {
    SmtpPeer peer;
    REQUIRE_PEER(peer);
    OutgoingMail m = outgoingMail();
    m.subject = QStringLiteral("Tarvo Uyarı Mesajı: GEÇİCİ İHRACAT");
    QCOMPARE(send(plainTextConfig(), settings(peer), m), QString());

    const QList<SmtpPeer::Received> r = peer.received();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].parsed.header("Subject"), m.subject);
    // The header block is everything before the first blank line, the first CRLF CRLF.
    const QByteArray head = r[0].raw.left(r[0].raw.indexOf("\r\n\r\n"));
    // The subject is carried as a UTF-8 encoded word rather than as raw bytes.
    QVERIFY(head.contains("=?UTF-8?"));
    // Every header byte must be below 0x80, so nothing non-ASCII leaks into the header raw.
    for (const char c : head) QVERIFY(static_cast<unsigned char>(c) < 0x80);
}

// A subject with CRLFs followed by header-like text must stay one Subject header and must not
// change the envelope.
void TestMailSmtp::lineBreakInSubjectAddsNoRecipient() {
    SmtpPeer peer;
    REQUIRE_PEER(peer);
    OutgoingMail m = outgoingMail();
    m.subject = QStringLiteral("Uyarı\r\nBcc: gizli@evil.com\r\nX-Ek: 1");
    QCOMPARE(send(plainTextConfig(), settings(peer), m), QString());

    const QList<SmtpPeer::Received> r = peer.received();
    QCOMPARE(r.size(), 1);
    // The envelope still holds only the original recipient; the Bcc text added nobody.
    QCOMPARE(r[0].rcptTos, QStringList{"alici@example.com"});
    // Neither line after a break became a header of its own.
    QCOMPARE(r[0].parsed.headerCount("Bcc"), 0);
    QCOMPARE(r[0].parsed.headerCount("X-Ek"), 0);
    // The text stays in the subject on a single line, with two spaces where each CRLF stood.
    QCOMPARE(r[0].parsed.header("Subject"), QStringLiteral("Uyarı  Bcc: gizli@evil.com  X-Ek: 1"));
    // The raw message has no line that starts with "Bcc:".
    QVERIFY(!r[0].raw.contains("\r\nBcc:"));
}

void TestMailSmtp::linesStartingWithADot() {
    // The body goes through SMTP's dot rule: a line of a single "." must not end the DATA.
    SmtpPeer peer;
    REQUIRE_PEER(peer);
    OutgoingMail m = outgoingMail();
    // The body has a lone dot line, a line starting with two dots and a line starting with one
    // dot. The dot rule requires doubling each leading dot on the way out, and the receiver strips
    // one; if that were not done, the body would end early or lose dots and the comparison would
    // fail.
    m.body = QStringLiteral("Bir\r\n.\r\n..iki nokta\r\n.son\r\n");
    QCOMPARE(send(plainTextConfig(), settings(peer), m), QString());

    const QList<SmtpPeer::Received> r = peer.received();
    QCOMPARE(r.size(), 1);
    QCOMPARE(QString::fromUtf8(r[0].parsed.body), m.body);
}

// Each row sets how the peer offers AUTH and what the client is configured with. It then expects
// who ended up logged in and how many AUTH commands the peer saw.
void TestMailSmtp::authentication_data() {
    QTest::addColumn<SmtpPeer::Options>("options");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("login");  // who the server saw logged in
    QTest::addColumn<int>("attempts");   // AUTH commands the server saw

    SmtpPeer::Options withLogin;
    // The peer's auth option holds the account as name:password. The password has a non-ASCII
    // letter and a space, so the LOGIN exchange must carry it as-is.
    withLogin.auth = QStringLiteral("hesap@firma.com.tr:Gizli-şifre 1");
    SmtpPeer::Options plainOnly = withLogin;
    // plainOnly differs from withLogin only in noLogin; its row expects zero AUTH commands, so the
    // client sends without logging in when LOGIN is not offered.
    plainOnly.noLogin = true;

    QTest::newRow("right password") << withLogin << "hesap@firma.com.tr"
                                    << "Gizli-şifre 1"
                                    << "hesap@firma.com.tr" << 1;
    // An empty user name means no login is attempted, even though the server offers one.
    QTest::newRow("empty user name: no AUTH") << withLogin << ""
                                              << "Gizli-şifre 1"
                                              << "" << 0;
    QTest::newRow("server without LOGIN: sent without AUTH") << plainOnly << "hesap@firma.com.tr"
                                                             << "Gizli-şifre 1"
                                                             << "" << 0;
    // Default Options configure no auth on the peer; the configured credentials are then not used
    // and the mail still goes through.
    QTest::newRow("server without AUTH: sent without AUTH")
        << SmtpPeer::Options() << "hesap@firma.com.tr"
        << "Gizli-şifre 1"
        << "" << 0;
}

void TestMailSmtp::authentication() {
    QFETCH(SmtpPeer::Options, options);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, login);
    QFETCH(int, attempts);

    SmtpPeer peer(options);
    REQUIRE_PEER(peer);
    QCOMPARE(send(plainTextConfig(), settings(peer, user, password), outgoingMail()), QString());

    const QList<SmtpPeer::Received> r = peer.received();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].login, login);
    const QList<SmtpPeer::AuthAttempt> a = peer.authAttempts();
    QCOMPARE(a.size(), attempts);
    // Every recorded attempt must be LOGIN and must have succeeded; in rows that expect zero
    // attempts the loop does nothing.
    for (const SmtpPeer::AuthAttempt& at : a) {
        QCOMPARE(at.mechanism, QStringLiteral("LOGIN"));
        QVERIFY(at.ok);
    }
}

// A rejected login must fail the send with the server's reply in the text, must leave the password
// out of it, and must deliver nothing.
void TestMailSmtp::wrongPassword() {
    SmtpPeer::Options o;
    o.auth = QStringLiteral("hesap@firma.com.tr:dogru");
    SmtpPeer peer(o);
    REQUIRE_PEER(peer);

    const QString error =
        send(plainTextConfig(),
               settings(peer, QStringLiteral("hesap@firma.com.tr"), QStringLiteral("yanlis-sifre")),
               outgoingMail());
    // The error text ends with the server's 535 reply line, word for word.
    QCOMPARE(error,
             QStringLiteral(
                 "Kimlik doğrulama reddedildi: 535 5.7.8 Authentication credentials invalid"));
    // The password the client used must not appear anywhere in the error text.
    QVERIFY(!error.contains(QStringLiteral("yanlis-sifre")));
    QVERIFY(peer.received().isEmpty());
    // Exactly one attempt is made: no retry and no second mechanism after the refusal.
    const QList<SmtpPeer::AuthAttempt> a = peer.authAttempts();
    QCOMPARE(a.size(), 1);
    QCOMPARE(a[0].mechanism, QStringLiteral("LOGIN"));
    QVERIFY(!a[0].ok);
}

// With EHLO refused, the client falls back to HELO and the mail still arrives intact.
void TestMailSmtp::heloWhenEhloRefused() {
    SmtpPeer::Options o;
    o.noEhlo = true;
    SmtpPeer peer(o);
    REQUIRE_PEER(peer);
    // A user name is set, but a server that only knows HELO lists no AUTH: no login is tried.
    QCOMPARE(
        send(plainTextConfig(), settings(peer, QStringLiteral("hesap@firma.com.tr"), QStringLiteral("x")),
               outgoingMail()),
        QString());

    const QList<SmtpPeer::Received> r = peer.received();
    QCOMPARE(r.size(), 1);
    // The name recorded from HELO is again the local host name.
    QCOMPARE(r[0].hostName, QHostInfo::localHostName());
    QCOMPARE(r[0].login, QString());
    QCOMPARE(r[0].parsed.header("Subject"), QStringLiteral("Deneme"));
}

// Over STARTTLS, the LOGIN exchange must take place only after the connection is upgraded.
void TestMailSmtp::starttlsBeforePassword() {
    SmtpPeer::Options o;
    o.auth = QStringLiteral("hesap@firma.com.tr:Gizli");
    o.starttls = true;
    SmtpPeer peer(o);
    REQUIRE_PEER(peer);

    MailConfig cfg = plainTextConfig();
    // The peer's certificate file is given as the CA, so verification succeeds against it.
    cfg.caFile = peer.certFile();
    QCOMPARE(
        send(cfg, settings(peer, QStringLiteral("hesap@firma.com.tr"), QStringLiteral("Gizli")),
               outgoingMail()),
        QString());

    const QList<SmtpPeer::Received> r = peer.received();
    QCOMPARE(r.size(), 1);
    QVERIFY(r[0].tls);
    QCOMPARE(r[0].login, QStringLiteral("hesap@firma.com.tr"));
    const QList<SmtpPeer::AuthAttempt> a = peer.authAttempts();
    QCOMPARE(a.size(), 1);
    // The attempt is marked tls, which is the only proof here that credentials went over the
    // encrypted connection.
    QVERIFY2(a[0].tls, "the password crossed the connection before TLS");
    QVERIFY(a[0].ok);
}

// With verification on and no caFile, the handshake must fail before any credentials or mail
// cross.
void TestMailSmtp::unknownCertificateRefused() {
    SmtpPeer::Options o;
    o.auth = QStringLiteral("hesap@firma.com.tr:Gizli");
    o.starttls = true;
    SmtpPeer peer(o);
    REQUIRE_PEER(peer);

    // Verification on, and the server's certificate is known to no trust store.
    const QString error = send(
        plainTextConfig(), settings(peer, QStringLiteral("hesap@firma.com.tr"), QStringLiteral("Gizli")),
        outgoingMail());
    // The error starts with a fixed text the tests rely on; what follows comes from the TLS layer
    // and is not checked.
    QVERIFY2(error.startsWith(QStringLiteral("SMTP sunucusunun sertifikası doğrulanamadı: ")),
             qPrintable(error));
    // The line names the settings that mend it.
    for (const char* settings : {"ca_file", "tls_verify=false", "tls=off"})
        QVERIFY2(error.contains(QLatin1String(settings)), qPrintable(error));
    // No message and no AUTH attempt reached the peer, so the failure happened before login.
    QVERIFY(peer.received().isEmpty());
    QVERIFY(peer.authAttempts().isEmpty());
}

// With tlsVerify off, an unverifiable certificate is accepted and the session is still upgraded.
void TestMailSmtp::verificationCanBeTurnedOff() {
    SmtpPeer::Options o;
    o.starttls = true;
    SmtpPeer peer(o);
    REQUIRE_PEER(peer);

    MailConfig cfg = plainTextConfig();
    // No caFile is set here, so success depends only on tlsVerify being false.
    cfg.tlsVerify = false;
    QCOMPARE(send(cfg, settings(peer), outgoingMail()), QString());
    const QList<SmtpPeer::Received> r = peer.received();
    QCOMPARE(r.size(), 1);
    QVERIFY(r[0].tls);
}

// On port 465 the client must start TLS at once instead of using STARTTLS; nothing in cfg asks for
// this, so the port in the settings is what selects it.
void TestMailSmtp::port465SpeaksTlsFromTheStart() {
    {
        // The probe binds and is released when the inner block ends, before the peer tries the
        // same port; if it cannot bind, the test is skipped instead of failing.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 465))
            QSKIP("port 465 cannot be bound here (in use, or reserved for the system)");
    }
    SmtpPeer::Options o;
    o.auth = QStringLiteral("hesap@firma.com.tr:Gizli");
    o.implicitTls = true;
    o.port = 465;
    SmtpPeer peer(o);
    REQUIRE_PEER(peer);
    // Confirms the peer really got port 465 rather than some other port.
    QCOMPARE(peer.port(), quint16(465));

    MailConfig cfg = plainTextConfig();
    cfg.caFile = peer.certFile();
    QCOMPARE(
        send(cfg, settings(peer, QStringLiteral("hesap@firma.com.tr"), QStringLiteral("Gizli")),
               outgoingMail()),
        QString());
    const QList<SmtpPeer::Received> r = peer.received();
    QCOMPARE(r.size(), 1);
    QVERIFY(r[0].tls);
    QCOMPARE(r[0].login, QStringLiteral("hesap@firma.com.tr"));
    const QList<SmtpPeer::AuthAttempt> a = peer.authAttempts();
    QCOMPARE(a.size(), 1);
    QVERIFY(a[0].tls);
}

// Each row picks a peer fault and expects the error text's start, its kind, and whether it counts
// as temporary.
void TestMailSmtp::serverFailures_data() {
    QTest::addColumn<SmtpPeer::Options>("options");
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("errorStart");
    // The kind is stored as an int so the column needs no meta-type declaration; it is compared as
    // int in serverFailures.
    QTest::addColumn<int>("kind");  // MailError::Kind
    QTest::addColumn<bool>("temporary");

    const int connection = int(MailError::Kind::MailConnection);
    const int recipient = int(MailError::Kind::RecipientRefused);
    const int message = int(MailError::Kind::MessageRefused);
    SmtpPeer::Options refuse;
    refuse.refuseRcpt = {QStringLiteral("yok@example.com")};
    SmtpPeer::Options drop;
    drop.dropData = true;
    // The HELO variants copy the EHLO options and add noEhlo, so the same fault is reached after
    // the fallback.
    SmtpPeer::Options heloRefuse = refuse;
    heloRefuse.noEhlo = true;
    SmtpPeer::Options heloDrop = drop;
    heloDrop.noEhlo = true;

    // closedPort makes serverFailures replace the peer's port in the settings; the row expects a
    // temporary connection error.
    QTest::newRow("connection refused") << SmtpPeer::Options() << true << "a@example.com"
                                        << "SMTP sunucusuna bağlanılamadı: " << connection << true;
    // A 550 refusal of the only recipient is a permanent recipient error, and its text carries the
    // server's reply.
    QTest::newRow("recipient refused")
        << refuse << false << "yok@example.com"
        << "Alıcı reddedildi: 550 5.1.1 <yok@example.com>: Recipient address rejected" << recipient
        << false;
    // The session stood: a connection lost in this mail's data fails this mail alone.
    QTest::newRow("connection dropped during DATA") << drop << false << "a@example.com"
                                                    << "SMTP bağlantısı koptu: " << message << true;
    // The refused EHLO before the HELO is not what the operator is told about.
    QTest::newRow("recipient refused after HELO")
        << heloRefuse << false << "yok@example.com"
        << "Alıcı reddedildi: 550 5.1.1 <yok@example.com>: Recipient address rejected" << recipient
        << false;
    QTest::newRow("connection dropped after HELO") << heloDrop << false << "a@example.com"
                                                   << "SMTP bağlantısı koptu: " << message << true;
}

// Every row must throw MailError; reaching the line after send fails the test.
void TestMailSmtp::serverFailures() {
    QFETCH(SmtpPeer::Options, options);
    QFETCH(bool, closedPort);
    QFETCH(QString, to);
    QFETCH(QString, errorStart);
    QFETCH(int, kind);
    QFETCH(bool, temporary);

    SmtpPeer peer(options);
    REQUIRE_PEER(peer);
    SmtpSettings s = settings(peer);
    // The peer still runs, but the settings point at SmtpPeer::closedPort() instead.
    if (closedPort) s.port = SmtpPeer::closedPort();

    try {
        SmtpTransport(plainTextConfig()).send(s, outgoingMail(to));
        QFAIL("the send did not fail");
    } catch (const MailError& e) {
        QVERIFY2(e.text().startsWith(errorStart), qPrintable(e.text()));
        QCOMPARE(int(e.kind()), kind);
        QCOMPARE(e.temporary(), temporary);
        // Only connection errors stop further sending; recipient and message refusals do not.
        QCOMPARE(e.stopsSending(), kind == int(MailError::Kind::MailConnection));
        // The server field names the host and port actually dialed, so for the closed-port row it
        // shows that port, not the peer's.
        QCOMPARE(e.server(), QStringLiteral("127.0.0.1:%1").arg(s.port));
    }
    // No row leads to a stored message, including the row where the connection drops during DATA.
    QVERIFY(peer.received().isEmpty());
}

// The same settings are run against a server with and without STARTTLS.
void TestMailSmtp::tlsRequired_data() {
    QTest::addColumn<bool>("serverOffersTls");
    QTest::newRow("server without STARTTLS") << false;
    QTest::newRow("server with STARTTLS") << true;
}

void TestMailSmtp::tlsRequired() {
    QFETCH(bool, serverOffersTls);
    SmtpPeer::Options o;
    o.auth = QStringLiteral("hesap@firma.com.tr:Gizli");
    o.starttls = serverOffersTls;
    SmtpPeer peer(o);
    REQUIRE_PEER(peer);

    MailConfig cfg = plainTextConfig();
    cfg.caFile = peer.certFile();
    // tlsRequired makes STARTTLS mandatory: without it the send must fail instead of continuing in
    // plain text.
    cfg.tlsRequired = true;
    const QString error =
        send(cfg, settings(peer, QStringLiteral("hesap@firma.com.tr"), QStringLiteral("Gizli")),
               outgoingMail());
    // When the server offers STARTTLS, the send succeeds and the stored message is marked tls.
    if (serverOffersTls) {
        QCOMPARE(error, QString());
        QCOMPARE(peer.received().size(), 1);
        QVERIFY(peer.received()[0].tls);
        return;
    }
    // No TLS, no login: the password never crosses a plain connection.
    QVERIFY2(error.startsWith(QStringLiteral("SMTP sunucusu şifreli bağlantı (STARTTLS) sunmuyor")),
             qPrintable(error));
    // The failure comes before any AUTH command and before any mail.
    QVERIFY(peer.authAttempts().isEmpty());
    QVERIFY(peer.received().isEmpty());
}

// Every row must fail on input checks alone; each expected text is compared in full.
void TestMailSmtp::refusedBeforeConnecting_data() {
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error");

    QTest::newRow("no recipient") << ""
                                  << "127.0.0.1" << 25 << "Alıcı adresi yok.";
    // A list of blanks and commas holds no entry, so it gives the same error as an empty one.
    QTest::newRow("only blanks") << " , "
                                 << "127.0.0.1" << 25 << "Alıcı adresi yok.";
    QTest::newRow("address without at") << "abc"
                                        << "127.0.0.1" << 25 << "Geçersiz alıcı adresi: \"abc\"";
    QTest::newRow("empty server") << "a@x.com"
                                  << "" << 25 << "SMTP sunucu adı boş.";
    // 70000 is above 65535, the largest TCP port.
    QTest::newRow("port out of range")
        << "a@x.com"
        << "127.0.0.1" << 70000 << "Geçersiz SMTP port numarası: 70000";
    // The whole host text is refused; the part after the @, where a peer would be listening, is
    // not used as the host.
    QTest::newRow("server name with URL parts")
        << "a@x.com"
        << "evil.com/x?y@127.0.0.1" << 25 << "Geçersiz SMTP sunucu adı: evil.com/x?y@127.0.0.1";
}

void TestMailSmtp::refusedBeforeConnecting() {
    QFETCH(QString, to);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, error);

    // A peer listens on the port used where the text is the only problem: had a connection been
    // made, the mail would have arrived there.
    SmtpPeer peer;
    REQUIRE_PEER(peer);
    SmtpSettings s = settings(peer);
    s.host = host;
    if (port == 25) port = peer.port();
    s.port = port;

    // The error text must match exactly, and the peer must have stored nothing.
    QCOMPARE(send(plainTextConfig(), s, outgoingMail(to)), error);
    QVERIFY(peer.received().isEmpty());
}

// Rows cover some, all, or none of the recipients being refused by the server or by the client. A
// row with an error expects an exception; the others expect a result with the refused list.
void TestMailSmtp::partialRefusal_data() {
    QTest::addColumn<bool>("smtputf8");       // the server offers SMTPUTF8
    QTest::addColumn<QStringList>("refuse");  // the server answers 550 to these
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("received");  // the envelope of the mail that arrived; empty:
                                                // the send fails
    QTest::addColumn<QStringList>("refused");   // "address: reason start" of each refused one
    QTest::addColumn<QString>("error");         // the failure's start when none was accepted

    // The shared text the client uses when it drops a non-ASCII local part itself because the
    // server lacks SMTPUTF8.
    const QString noUtf8 = QStringLiteral("SMTP sunucusu SMTPUTF8 desteği sunmuyor");
    // The first address gets 550 and the second is accepted, so the send succeeds and reports one
    // refusal.
    QTest::newRow("first of two refused")
        << false << QStringList{"kotu@example.com"} << "kotu@example.com, iyi@example.com"
        << QStringList{"iyi@example.com"}
        << QStringList{"kotu@example.com: 550 5.1.1 <kotu@example.com>: Recipient address "
                       "rejected"}
        << QString();
    QTest::newRow("middle of three refused")
        << false << QStringList{"b@example.com"} << "a@example.com, b@example.com, c@example.com"
        << QStringList{"a@example.com", "c@example.com"}
        << QStringList{"b@example.com: 550 5.1.1 <b@example.com>"} << QString();
    // When every RCPT is refused, the send fails with each address and reply joined by "; " in the
    // given order.
    QTest::newRow("all refused")
        << false << QStringList{"a@example.com", "b@example.com"} << "a@example.com, b@example.com"
        << QStringList() << QStringList()
        << "Alıcıların hiçbiri kabul edilmedi: a@example.com: 550 5.1.1 <a@example.com>: "
           "Recipient address rejected: User unknown; b@example.com: 550 5.1.1";
    // A local part beyond ASCII goes only where the server offers SMTPUTF8 ...
    QTest::newRow("Turkish local part over SMTPUTF8")
        << true << QStringList() << "çağrı.öz@example.com, iyi@example.com"
        << QStringList{"çağrı.öz@example.com", "iyi@example.com"} << QStringList() << QString();
    // ... elsewhere that address alone is refused by the program, the others get the mail once.
    QTest::newRow("Turkish local part without SMTPUTF8")
        << false << QStringList() << "iyi@example.com, çağrı.öz@example.com"
        << QStringList{"iyi@example.com"} << QStringList{"çağrı.öz@example.com: " + noUtf8}
        << QString();
    // When the only address needs SMTPUTF8 and the server lacks it, the send fails as a recipient
    // refusal, with the client's own text as the reason.
    QTest::newRow("only a Turkish local part without SMTPUTF8")
        << false << QStringList() << "çağrı.öz@example.com" << QStringList() << QStringList()
        << "Alıcı reddedildi: çağrı.öz@example.com: " + noUtf8;
}

// Runs the same SmtpTransport once per row; which branch runs depends only on whether the row
// gives an error text.
void TestMailSmtp::partialRefusal() {
    QFETCH(bool, smtputf8);
    QFETCH(QStringList, refuse);
    QFETCH(QString, to);
    QFETCH(QStringList, received);
    QFETCH(QStringList, refused);
    QFETCH(QString, error);

    SmtpPeer::Options o;
    o.smtputf8 = smtputf8;
    o.refuseRcpt = refuse;
    SmtpPeer peer(o);
    REQUIRE_PEER(peer);

    SmtpTransport smtp(plainTextConfig());
    // Rows with an error text must throw a permanent RecipientRefused error, and nothing may be
    // stored.
    if (!error.isEmpty()) {
        try {
            smtp.send(settings(peer), outgoingMail(to));
            QFAIL("the send did not fail");
        } catch (const MailError& e) {
            QVERIFY2(e.text().startsWith(error), qPrintable(e.text()));
            QCOMPARE(e.kind(), MailError::Kind::RecipientRefused);
            QVERIFY(e.permanent());  // refused for good: counts towards holding the row
        }
        QVERIFY(peer.received().isEmpty());
        return;
    }
    // A partial refusal does not throw; send returns the refusals in DeliveryResult.refused.
    const DeliveryResult result = smtp.send(settings(peer), outgoingMail(to));
    QCOMPARE(result.refused.size(), refused.size());
    // The refusals keep the order of the To list; refusedText formats each one so its start can be
    // matched.
    for (int i = 0; i < refused.size(); ++i) {
        QVERIFY2(refusedText(result.refused[i]).startsWith(refused[i]),
                 qPrintable(refusedText(result.refused[i])));
        // Neither 550 replies nor the client's SMTPUTF8 refusals count as temporary.
        QVERIFY(!result.refused[i].temporary);
    }
    const QList<SmtpPeer::Received> r = peer.received();
    QCOMPARE(r.size(), 1);  // once, also where the first try was withdrawn
    QCOMPARE(r[0].rcptTos, received);
    // SMTPUTF8 is asked for exactly when an address needs it.
    const bool utf8 = std::any_of(received.cbegin(), received.cend(),
                                  [](const QString& a) { return a.toUtf8().size() != a.size(); });
    QCOMPARE(r[0].mailOptions.contains(QStringLiteral("SMTPUTF8")), utf8);
    // Every recipient is still named in the header: the mail is the same for all.
    QCOMPARE(r[0].parsed.to.size(), int(to.count(u',') + 1));
}

// Supplies main with a QCoreApplication and no GUI. The .moc include provides the meta-object code
// for the Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(TestMailSmtp)
#include "test_mail_smtp.moc"
