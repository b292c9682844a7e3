// The pickup folder: every mail a complete .eml file, written whole or not at all.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "mail/MailTransport.h"
#include "mail/PickupTransport.h"
#include "mail/SmtpTransport.h"
#include "mail/TransportFactory.h"
#include "support/SmtpPeer.h"

namespace {

// Builds a mail with a fixed sender, a non-ASCII subject and a CRLF-ended body, so each test sets
// only the recipients or subject it checks.
OutgoingMail outgoingMail(const QString& to) {
    OutgoingMail m;
    m.from = QStringLiteral("hesap@firma.com.tr");
    m.to = to;
    m.subject = QStringLiteral("Kuyruk mesajı");
    m.body = QStringLiteral("Gövde\r\n");
    return m;
}

// Every entry of the folder, hidden ones included: a left-over temporary file shows up here.
QStringList all(const QString& dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// Each slot makes its own QTemporaryDir, so no test sees another's files and every folder is
// removed when the slot returns.
class TestMailPickup : public QObject {
    Q_OBJECT

private slots:
    void writesOneCompleteMessage();
    void everyMailItsOwnFile();
    void createsTheFolder();
    void refusals_data();
    void refusals();
    void factoryFollowsTheSettingsFile();
};

void TestMailPickup::writesOneCompleteMessage() {
    QTemporaryDir dir;
    // The attachment name has a space and Turkish letters, so the test checks that the name
    // survives encoding and parsing unchanged.
    const QString attachment = dir.filePath(QStringLiteral("rapor ğüş.html"));
    {
        // The inner block closes the file before send reads it.
        QFile f(attachment);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html>rapor</html>");
    }
    const QString outbox = dir.filePath(QStringLiteral("outbox"));
    // The outbox exists beforehand here; createsTheFolder covers the case where it does not.
    QVERIFY(QDir().mkpath(outbox));

    OutgoingMail m = outgoingMail(QStringLiteral("Ali Veli <a@x.com>, b@y.com"));
    m.attachments = {attachment};
    PickupTransport(outbox).send(SmtpSettings(), m);

    // all() counts hidden entries too, so a size of one means no temporary file was left beside
    // the .eml.
    const QStringList files = all(outbox);
    QCOMPARE(files.size(), 1);
    QVERIFY(files[0].endsWith(QStringLiteral(".eml")));
    QFile f(QDir(outbox).filePath(files[0]));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    // The closing MIME boundary must be the last bytes, so a file cut short fails here even if it
    // parses.
    QVERIFY(raw.endsWith("--\r\n"));

    ParsedMail p;
    QString error;
    QVERIFY2(ParsedMail::parse(raw, p, error), qPrintable(error));
    QVERIFY2(p.defects.isEmpty(), qPrintable(p.defects.join(u' ')));
    QCOMPARE(p.header("From"), m.from);
    QCOMPARE(p.to, (QList<QPair<QString, QString>>{{"Ali Veli", "a@x.com"}, {"", "b@y.com"}}));
    QCOMPARE(p.header("Subject"), m.subject);
    QCOMPARE(QString::fromUtf8(p.body), m.body);
    QCOMPARE(p.attachments.size(), 1);
    QCOMPARE(p.attachments[0].filename, QStringLiteral("rapor ğüş.html"));
    QCOMPARE(p.attachments[0].data, QByteArray("<html>rapor</html>"));
}

void TestMailPickup::everyMailItsOwnFile() {
    QTemporaryDir dir;
    PickupTransport t(dir.path());
    QStringList subjects;
    // All five sends go through one transport object, so each file name must differ between calls.
    for (int i = 0; i < 5; ++i) {
        OutgoingMail m = outgoingMail(QStringLiteral("a@x.com"));
        m.subject = QStringLiteral("Mesaj %1").arg(i);
        subjects << m.subject;
        t.send(SmtpSettings(), m);
    }
    const QStringList files = all(dir.path());
    QCOMPARE(files.size(), 5);
    QStringList seen;
    for (const QString& name : files) {
        QVERIFY(name.endsWith(QStringLiteral(".eml")));
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        ParsedMail p;
        QString error;
        QVERIFY2(ParsedMail::parse(f.readAll(), p, error), qPrintable(error));
        seen << p.header("Subject");
    }
    // Sorting makes the check independent of file-name order; the subjects "Mesaj 0" to "Mesaj 4"
    // are already in sorted order.
    seen.sort();
    QCOMPARE(seen, subjects);
}

void TestMailPickup::createsTheFolder() {
    QTemporaryDir dir;
    const QString outbox = dir.filePath(QStringLiteral("demo/outbox"));
    // Neither "demo" nor "outbox" exists, so send has to create both levels.
    PickupTransport(outbox).send(SmtpSettings(), outgoingMail(QStringLiteral("a@x.com")));
    QCOMPARE(all(outbox).size(), 1);
}

void TestMailPickup::refusals_data() {
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("folderIsAFile");
    QTest::addColumn<QString>("errorStart");

    QTest::newRow("no recipient") << "" << false << "Alıcı adresi yok.";
    QTest::newRow("address without at") << "abc" << false << "Geçersiz alıcı adresi: \"abc\"";
    // Only this row needs a folder under a regular file, which makes creating the folder fail.
    QTest::newRow("folder cannot be made")
        << "a@x.com" << true << "ePosta bırakma klasörü oluşturulamadı: ";
}

void TestMailPickup::refusals() {
    QFETCH(QString, to);
    QFETCH(bool, folderIsAFile);
    QFETCH(QString, errorStart);

    QTemporaryDir dir;
    QString outbox = dir.filePath(QStringLiteral("outbox"));
    if (folderIsAFile) {
        QFile blocker(dir.filePath(QStringLiteral("dosya")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // The path runs through the empty file "dosya", so no directory can be made there.
        outbox = blocker.fileName() + QStringLiteral("/outbox");
    }
    try {
        PickupTransport(outbox).send(SmtpSettings(), outgoingMail(to));
        // This is reached only if send returns instead of throwing MailError.
        QFAIL("the mail was accepted");
    } catch (const MailError& e) {
        // startsWith is used because the third row's message goes on with text after the fixed
        // prefix.
        QVERIFY2(e.text().startsWith(errorStart), qPrintable(e.text()));
    }
    // After a refusal, either the folder was never made or it holds nothing, not even a hidden
    // partial file.
    QVERIFY(!QDir(outbox).exists() || all(outbox).isEmpty());
}

void TestMailPickup::factoryFollowsTheSettingsFile() {
    MailConfig pickup;
    pickup.transport = QStringLiteral("pickup");
    pickup.pickupDir = QStringLiteral("/tmp/kutu");
    const std::unique_ptr<MailTransport> p = makeTransport(pickup);
    // dynamic_cast checks that the factory chose the concrete class from the transport string.
    const auto* asPickup = dynamic_cast<PickupTransport*>(p.get());
    QVERIFY(asPickup);
    QCOMPARE(asPickup->dir(), QStringLiteral("/tmp/kutu"));

    MailConfig smtp;
    smtp.transport = QStringLiteral("smtp");
    // The temporary unique_ptr lives until the end of the statement, so the cast sees a live
    // object.
    QVERIFY(dynamic_cast<SmtpTransport*>(makeTransport(smtp).get()));
}

// The macro runs the slots without a GUI application, and the .moc include supplies the Q_OBJECT
// code for a class defined in this .cpp.
QTEST_GUILESS_MAIN(TestMailPickup)
#include "test_mail_pickup.moc"
