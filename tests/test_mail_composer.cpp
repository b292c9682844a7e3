// The composed message as a mail reader sees it: Python's e-mail parser reads every message
// back, so headers, body and attachments are checked by a reader that shares no code with ours.
#include <QDateTime>
#include <QFile>
#include <QHostInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include "mail/AddressList.h"
#include "mail/MailTransport.h"
#include "mail/MessageComposer.h"
#include "support/SmtpPeer.h"

namespace {

// Fixed send time at UTC+3, so the Date header must carry "+0300".
const QDateTime Now(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone(3 * 3600));

// Fails the current test with the parser's own message when the raw bytes cannot be read back.
ParsedMail read(const QByteArray& raw) {
    ParsedMail m;
    QString error;
    if (!ParsedMail::parse(raw, m, error)) QTest::qFail(qPrintable(error), __FILE__, __LINE__);
    return m;
}

// Every line of the message ends in CR LF: no bare LF and no bare CR anywhere.
bool hepCrLf(const QByteArray& raw) {
    // Every LF must follow a CR and every CR must precede an LF. A lone LF at the end fails at
    // that byte.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) return false;
        if (raw[i] == '\r' && (i + 1 == raw.size() || raw[i + 1] != '\n')) return false;
    }
    // The last line must be terminated too, so an empty message also fails.
    return raw.endsWith("\r\n");
}

QByteArray headersOf(const QByteArray& raw) {
    // Cuts at the first blank line, keeping the CR LF that ends the last header.
    return raw.left(raw.indexOf("\r\n\r\n") + 2);
}

}  // namespace

class TestMailComposer : public QObject {
    Q_OBJECT

private slots:
    void addressList_data();
    void addressList();
    void addressListRefuses_data();
    void addressListRefuses();

    void plainMessage();
    void subjectEncoding_data();
    void subjectEncoding();
    void lineBreaksNeverStartAHeader_data();
    void lineBreaksNeverStartAHeader();
    void attachmentsRoundTrip();
    void unreadableAttachment();
    void messageIdWithoutDomain();

private:
    // Scratch directory for attachment files; QTemporaryDir removes it with the test object.
    QTemporaryDir dir_;
};

// envelope holds the bare addresses for the SMTP envelope, and names holds the display names in
// the same order, empty where none is given.
void TestMailComposer::addressList_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("envelope");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("one") << "a@x.com" << QStringList{"a@x.com"} << QStringList{""};
    QTest::newRow("blanks around entries")
        << "  a@x.com ,   b@y.com  " << QStringList{"a@x.com", "b@y.com"} << QStringList{"", ""};
    QTest::newRow("no blanks") << "a@x.com,b@y.com" << QStringList{"a@x.com", "b@y.com"}
                               << QStringList{"", ""};
    QTest::newRow("display name") << "Ali Veli <a@x.com>, b@y.com"
                                  << QStringList{"a@x.com", "b@y.com"}
                                  << QStringList{"Ali Veli", ""};
    QTest::newRow("turkish name") << "Şükrü Çağlar <s@x.com>" << QStringList{"s@x.com"}
                                  << QStringList{"Şükrü Çağlar"};
    // A comma inside a quoted display name does not split the entry.
    QTest::newRow("comma inside quotes")
        << "\"Doe, John\" <j@x.com>,k@x.com" << QStringList{"j@x.com", "k@x.com"}
        << QStringList{"Doe, John", ""};
    // Blank entries between or after commas are dropped, not refused.
    QTest::newRow("empty entries skipped")
        << "a@x.com,, ,b@y.com," << QStringList{"a@x.com", "b@y.com"} << QStringList{"", ""};
    QTest::newRow("angle brackets only")
        << "<a@x.com>" << QStringList{"a@x.com"} << QStringList{""};
}

// envelopeAddresses and parse must agree on the number of entries, and parse must also keep each
// display name.
void TestMailComposer::addressList() {
    QFETCH(QString, list);
    QFETCH(QStringList, envelope);
    QFETCH(QStringList, names);

    QCOMPARE(AddressList::envelopeAddresses(list), envelope);
    const QList<AddressList::Address> parsed = AddressList::parse(list);
    QCOMPARE(parsed.size(), names.size());
    for (int i = 0; i < names.size(); ++i) QCOMPARE(parsed[i].name, names[i]);
}

void TestMailComposer::addressListRefuses_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << ""
                           << "Alıcı adresi yok.";
    QTest::newRow("blanks and commas") << "  , ,"
                                       << "Alıcı adresi yok.";
    QTest::newRow("no at sign") << "abc"
                                << "Geçersiz alıcı adresi: \"abc\"";
    QTest::newRow("one bad among good") << "a@x.com, abc, b@y.com"
                                        << "Geçersiz alıcı adresi: \"abc\"";
    QTest::newRow("nothing after at") << "a@"
                                      << "Geçersiz alıcı adresi: \"a@\"";
    // Only commas separate entries, so a space or semicolon between two addresses leaves one
    // invalid entry, quoted whole in the error.
    QTest::newRow("two without comma") << "a@x.com b@y.com"
                                       << "Geçersiz alıcı adresi: \"a@x.com b@y.com\"";
    QTest::newRow("semicolon list") << "a@x.com; b@y.com"
                                    << "Geçersiz alıcı adresi: \"a@x.com; b@y.com\"";
    // A line break and a header name in the list must not smuggle in a group of recipients.
    QTest::newRow("header in list") << "a@x.com\r\nBcc: x@evil.com"
                                    << "Geçersiz alıcı adresi: \"a@x.com  Bcc: x@evil.com\"";
}

// Only MailError is caught here; a list that is accepted reaches QFAIL.
void TestMailComposer::addressListRefuses() {
    QFETCH(QString, list);
    QFETCH(QString, error);
    try {
        AddressList::envelopeAddresses(list);
        QFAIL("the list was accepted");
    } catch (const MailError& e) {
        QCOMPARE(e.text(), error);
    }
}

void TestMailComposer::plainMessage() {
    OutgoingMail m;
    m.from = QStringLiteral("gonderen@firma.com.tr");
    m.to = QStringLiteral("Ali Veli <ali@x.com>, ayse@y.com");
    m.subject = QStringLiteral("Deneme");
    // A blank line, an equals sign and Turkish letters: under quoted-printable the "=" and the
    // non-ASCII bytes are escaped and must decode back exactly.
    m.body = QStringLiteral("Birinci satır\r\n\r\nÜçüncü = satır, gövde\r\n");

    // The send time is passed in, so the Date header is predictable.
    const QByteArray raw = MessageComposer::build(m, Now);
    QVERIFY(hepCrLf(raw));
    const ParsedMail p = read(raw);
    QVERIFY2(p.defects.isEmpty(), qPrintable(p.defects.join(u' ')));

    QCOMPARE(p.header("From"), QStringLiteral("gonderen@firma.com.tr"));
    QCOMPARE(p.to, (QList<QPair<QString, QString>>{{"Ali Veli", "ali@x.com"}, {"", "ayse@y.com"}}));
    QCOMPARE(p.header("Subject"), QStringLiteral("Deneme"));
    QCOMPARE(p.header("Date"), QStringLiteral("Tue, 05 Mar 2024 14:07:09 +0300"));
    QCOMPARE(p.header("MIME-Version"), QStringLiteral("1.0"));
    // The Message-ID's domain is taken from the From address.
    QVERIFY2(p.header("Message-ID").endsWith(QStringLiteral("@firma.com.tr>")),
             qPrintable(p.header("Message-ID")));
    // No header beyond those the mail asks for is added.
    for (const char* none : {"Cc", "Bcc", "Reply-To", "Sender"}) QCOMPARE(p.headerCount(none), 0);

    QCOMPARE(p.contentType, QStringLiteral("text/plain"));
    QCOMPARE(p.bodyCharset.toLower(), QStringLiteral("utf-8"));
    QCOMPARE(p.bodyTransferEncoding, QStringLiteral("quoted-printable"));
    QCOMPARE(p.attachments.size(), 0);
    QCOMPARE(QString::fromUtf8(p.body), m.body);
}

void TestMailComposer::subjectEncoding_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("ascii");

    QTest::newRow("ascii") << "ZORIREDERER TEST MESAJI" << true;
    QTest::newRow("turkish") << "Tarvo Uyarı Mesajı: GEÇİCİ İTHALAT" << false;
    // Sixteen characters repeated twelve times plus six Turkish letters makes 198 characters,
    // longer than one RFC 2047 encoded word may hold. The subject must be split across words and
    // still read back whole.
    QTest::newRow("long turkish") << QStringLiteral("Şirketimize ait ").repeated(12) +
                                         QStringLiteral("ğüşıöç")
                                  << false;
}

void TestMailComposer::subjectEncoding() {
    QFETCH(QString, subject);
    QFETCH(bool, ascii);

    // Fields in order: from, to, subject, body and attachment paths.
    OutgoingMail m{"a@x.com", "b@y.com", subject, "x\r\n", {}};
    const QByteArray raw = MessageComposer::build(m, Now);
    const QByteArray head = headersOf(raw);

    // The header block is pure 7-bit text; non-ASCII words go as RFC 2047 encoded words.
    for (const char c : head) QVERIFY(static_cast<unsigned char>(c) < 0x80);
    // Encoded words appear only for non-ASCII subjects; an ASCII subject stays literal on a single
    // line.
    QCOMPARE(head.contains("=?UTF-8?"), !ascii);
    if (ascii) QVERIFY(head.contains("Subject: " + subject.toLatin1() + "\r\n"));
    QCOMPARE(read(raw).header("Subject"), subject);
}

void TestMailComposer::lineBreaksNeverStartAHeader_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("seenSubject");

    // seenSubject shows each CR and each LF in a header field turned into one space. CR LF
    // therefore becomes two spaces and a lone LF one.
    QTest::newRow("CR LF in subject") << "a@x.com"
                                      << "Merhaba\r\nBcc: x@evil.com"
                                      << "rapor.html"
                                      << "Merhaba  Bcc: x@evil.com";
    QTest::newRow("LF in subject") << "a@x.com"
                                   << "Merhaba\nBcc: x@evil.com\n\nGövde"
                                   << "rapor.html"
                                   << "Merhaba Bcc: x@evil.com  Gövde";
    QTest::newRow("turkish subject with CR LF") << "a@x.com"
                                                << "Uyarı\r\nBcc: x@evil.com"
                                                << "rapor.html"
                                                << "Uyarı  Bcc: x@evil.com";
    // Line breaks in From or in a file name are checked only for the extra header they must not
    // create, so the subject stays plain.
    QTest::newRow("CR LF in from") << "a@x.com\r\nBcc: x@evil.com"
                                   << "Konu"
                                   << "rapor.html"
                                   << "Konu";
    QTest::newRow("CR LF in file name") << "a@x.com"
                                        << "Konu"
                                        << "rapor\r\nBcc: x@evil.com.html"
                                        << "Konu";
}

void TestMailComposer::lineBreaksNeverStartAHeader() {
    QFETCH(QString, from);
    QFETCH(QString, subject);
    QFETCH(QString, fileName);
    QFETCH(QString, seenSubject);

    const QString path = dir_.filePath(fileName);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("icerik");
    f.close();

    OutgoingMail m{from, "b@y.com", subject, "Gövde\r\n", {path}};
    const QByteArray raw = MessageComposer::build(m, Now);
    QVERIFY(hepCrLf(raw));
    const ParsedMail p = read(raw);

    // No Bcc header and exactly one Subject and one From: the broken text stayed inside its own
    // field.
    QCOMPARE(p.headerCount("Bcc"), 0);
    QCOMPARE(p.to, (QList<QPair<QString, QString>>{{"", "b@y.com"}}));
    QCOMPARE(p.header("Subject"), seenSubject);
    QCOMPARE(p.headerCount("Subject"), 1);
    QCOMPARE(p.headerCount("From"), 1);
    QCOMPARE(QString::fromUtf8(p.body), QStringLiteral("Gövde\r\n"));
    QCOMPARE(p.attachments.size(), 1);
    QCOMPARE(p.attachments[0].data, QByteArray("icerik"));
    // The whole message has no line of its own that begins a Bcc header.
    QVERIFY(!raw.contains("\r\nBcc:"));
    // Removes the file so the shared directory holds nothing from this row.
    QFile::remove(path);
}

void TestMailComposer::attachmentsRoundTrip() {
    QByteArray binary;
    // Every byte value 0-255 appears twice, so any byte a text encoding would alter is present and
    // base64 must carry it unchanged.
    for (int i = 0; i < 256; ++i) binary.append(static_cast<char>(i));
    binary += "\r\n.\r\n\n\r" + binary;  // line ends and a lone dot inside binary data
    const QByteArray html = "<html>\r\n<body>Bakiye ";
    // A non-ASCII file name, expected as an RFC 2231 filename*=UTF-8'' parameter (checked below).
    const QString ad1 = dir_.filePath(QStringLiteral("rapor çıktı ğüşİ.html"));
    const QString ad2 = dir_.filePath(QStringLiteral("ekler.bin"));
    // Each QFile closes when it leaves scope at the end of its iteration, so the data is on disk
    // before build reads it.
    for (const auto& [path, data] : {std::pair{ad1, html}, std::pair{ad2, binary}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Attachments are read back in the order given here.
    OutgoingMail m{"a@x.com", "b@y.com", "Ekli", "Gövde metni\r\n", {ad1, ad2}};
    const QByteArray raw = MessageComposer::build(m, Now);
    QVERIFY(hepCrLf(raw));
    QVERIFY(raw.contains("filename*=UTF-8''"));
    const ParsedMail p = read(raw);
    QVERIFY2(p.defects.isEmpty(), qPrintable(p.defects.join(u' ')));

    QCOMPARE(p.contentType, QStringLiteral("multipart/mixed"));
    QCOMPARE(p.bodyContentType, QStringLiteral("text/plain"));
    QCOMPARE(p.bodyTransferEncoding, QStringLiteral("quoted-printable"));
    QCOMPARE(QString::fromUtf8(p.body), m.body);
    QCOMPARE(p.attachments.size(), 2);
    QCOMPARE(p.attachments[0].filename, QStringLiteral("rapor çıktı ğüşİ.html"));
    QCOMPARE(p.attachments[0].data, html);
    QCOMPARE(p.attachments[1].filename, QStringLiteral("ekler.bin"));
    QCOMPARE(p.attachments[1].data, binary);
    // Both attachments, the HTML one included, go as application/octet-stream in base64 with
    // disposition attachment.
    for (const ParsedMail::Attachment& a : p.attachments) {
        QCOMPARE(a.contentType, QStringLiteral("application/octet-stream"));
        QCOMPARE(a.disposition, QStringLiteral("attachment"));
        QCOMPARE(a.transferEncoding, QStringLiteral("base64"));
    }
}

// A path in dir_ that was never written: build must throw a MailError that names the file rather
// than compose the message without it.
void TestMailComposer::unreadableAttachment() {
    OutgoingMail m{"a@x.com", "b@y.com", "Ekli", "x", {dir_.filePath(QStringLiteral("yok.pdf"))}};
    try {
        MessageComposer::build(m, Now);
        QFAIL("a missing attachment was composed");
    } catch (const MailError& e) {
        QVERIFY2(e.text().startsWith(QStringLiteral("Ek dosyası okunamadı: ")),
                 qPrintable(e.text()));
        QVERIFY(e.text().contains(QStringLiteral("yok.pdf")));
    }
}

void TestMailComposer::messageIdWithoutDomain() {
    // A From text without a domain still gives a well-formed Message-ID, on this machine's name.
    OutgoingMail m{"hesap", "b@y.com", "Konu", "x", {}};
    // "hesap" has no "@", so the Message-ID takes its domain from the local host name.
    const ParsedMail p = read(MessageComposer::build(m, Now));
    const QString id = p.header("Message-ID");
    QVERIFY2(
        id.startsWith(u'<') && id.endsWith(QStringLiteral("@") + QHostInfo::localHostName() + u'>'),
        qPrintable(id));
}

QTEST_GUILESS_MAIN(TestMailComposer)
#include "test_mail_composer.moc"
