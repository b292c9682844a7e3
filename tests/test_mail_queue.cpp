// Delivery of the outgoing queue EPOSTAQUE: against the loopback SMTP server where the exchange
// matters, through the pickup folder elsewhere; on SQLite and on PostgreSQL.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseIdentity.h"
#include "data/MsSqlDialect.h"
#include "data/SchemaUpgrade.h"
#include "data/SqlValue.h"
#include "data/StatementCollector.h"
#include "demo/StandInSchema.h"
#include "helpers/Clock.h"
#include "mail/MessageId.h"
#include "mail/PickupTransport.h"
#include "mail/SettingsInput.h"
#include "mail/SmtpTransport.h"
#include "os/FileLock.h"
#include "plan/MessagePlan.h"
#include "rules/HourlyCap.h"
#include "rules/MailQueue.h"
#include "support/FaultPeer.h"
#include "support/SmtpPeer.h"
#include "support/TestDatabase.h"

namespace {

const QString Sender = QStringLiteral("gonderen@ornek.com");
const QString AttachmentHeading = QStringLiteral("Mesaj Ekleri (Bilgi amaçlıdır) ");

// The settings tab's inputs as the operator left them.
class Inputs final : public SettingsInput {
public:
    QString server = QStringLiteral("127.0.0.1");
    QString port = QStringLiteral("25");
    QString password;
    QString hourlyMailCount = QStringLiteral("80");
    QString hostText() const override { return server; }
    QString portText() const override { return port; }
    void setPortText(const QString& text) override { port = text; }
    QString accountText() const override { return Sender; }
    QString passwordText() const override { return password; }
    QString testAddressText() const override { return QString(); }
    QString hourlyCapText() const override { return hourlyMailCount; }
};

// One queue row; a null text is stored as NULL.
struct QueueRow {
    QVariant dosyaId;
    QString recipients;
    QString subject;
    QString message;
    QString attachment1Name, attachment1;
    QString attachment2Name, attachment2;
    QString attachment3Name, attachment3;
};

QVariant textOrNull(const QString& s) {
    return s.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

void enqueue(const TDM1& dm, const QueueRow& s) {
    dm.exec(
        QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID,KIMEGIDECEK,KONUTURU,MESAJTIPI,KONU,MESAJ,"
                       "EKI1,EKI1ADI,EKI2,EKI2ADI,EKI3,EKI3ADI) VALUES (?,?,0,1,?,?,?,?,?,?,?,?)"),
        {s.dosyaId.isValid() ? s.dosyaId : QVariant(QMetaType::fromType<int>()),
         textOrNull(s.recipients), textOrNull(s.subject), textOrNull(s.message),
         textOrNull(s.attachment1), textOrNull(s.attachment1Name), textOrNull(s.attachment2),
         textOrNull(s.attachment2Name), textOrNull(s.attachment3), textOrNull(s.attachment3Name)});
}

// A log row written `minutesAgo` minutes before now by some earlier mail.
void addRecentLogRow(const TDM1& dm, const QString& sentTo, int minutesAgo) {
    dm.exec(QStringLiteral("INSERT INTO GIDENMESAJLOG (KONUTURU,KACGUNKALA,MESAJTIPI,DOSYAID,KONU,"
                           "KIMEGITTI,GONDERIMZAMANI) VALUES (1,0,1,0,'Eski',?,?)"),
            {sentTo, QDateTime::currentDateTime().addSecs(-60 * minutesAgo)});
}

// A trigger that refuses every `event` ("INSERT ON GIDENMESAJLOG", "DELETE ON EPOSTAQUE") with
// the text "reddedildi"; allowWrites drops it again.
void refuseWrites(const TDM1& dm, TestDatabase::Kind kind, const QString& event) {
    if (kind == TestDatabase::Kind::Sqlite) {
        dm.exec(QStringLiteral("CREATE TRIGGER yazma_reddet BEFORE ") + event +
                QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'reddedildi'); END"));
        return;
    }
    dm.exec(
        QStringLiteral("CREATE FUNCTION reddet() RETURNS trigger AS $$ BEGIN "
                       "RAISE EXCEPTION 'reddedildi'; END $$ LANGUAGE plpgsql"));
    dm.exec(QStringLiteral("CREATE TRIGGER yazma_reddet BEFORE ") + event +
            QStringLiteral(" FOR EACH ROW EXECUTE FUNCTION reddet()"));
}

void allowWrites(const TDM1& dm, TestDatabase::Kind kind, const QString& table) {
    dm.exec(QStringLiteral("DROP TRIGGER yazma_reddet") +
            (kind == TestDatabase::Kind::Postgres ? QStringLiteral(" ON ") + table : QString()));
}

QStringList remainingSubjects(const TDM1& dm) {
    QStringList subjects;
    for (const QSqlRecord& r :
         dm.readAll(QStringLiteral("SELECT KONU FROM EPOSTAQUE ORDER BY EPOSTAQUEID")))
        subjects << SqlValue::text(r.value(QStringLiteral("KONU")));
    return subjects;
}

QList<QSqlRecord> logRows(const TDM1& dm) {
    return dm.readAll(
        QStringLiteral("SELECT * FROM GIDENMESAJLOG WHERE KONU <> 'Eski' OR KONU IS NULL "
                       "ORDER BY GIDENMESAJLOGID"));
}

QStringList consoleTexts(const Console& console) {
    QStringList out;
    for (const Console::Line& s : console.lines())
        out << s.text.mid(s.text.indexOf(QStringLiteral("> ")) + 2);
    return out;
}

// The mails the pickup transport left in a folder, parsed back, in the order they were written.
QList<ParsedMail> droppedMails(const QString& folder) {
    QList<ParsedMail> out;
    const QDir d(folder);
    for (const QString& name : d.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        QFile f(d.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(name));
        ParsedMail m;
        QString error;
        if (!ParsedMail::parse(f.readAll(), m, error))
            qFatal("unreadable mail: %s", qPrintable(error));
        out << m;
    }
    return out;
}

QStringList attachmentFileNames(const ParsedMail& m) {
    QStringList out;
    for (const auto& a : m.attachments) out << a.filename;
    return out;
}

QByteArray joinLineEnds(QByteArray b) {
    return b.replace("\r\n", "\n").trimmed();
}

// Everything one drain needs: a fresh database with the customs stand-in, the console, the cap,
// the plan and a work folder.
struct Fixture {
    explicit Fixture(TestDatabase::Kind kind) : tdb(kind), dm(tdb.open()) {}
    TestDatabase tdb;
    std::unique_ptr<TDM1> dm;
    // The work folder inside a folder of its own, so that "nothing was written next to it"
    // looks at a place no other program shares.
    QTemporaryDir parent;
    QTemporaryDir work{parent.filePath(QStringLiteral("work-XXXXXX"))};
    SystemClock clock;
    Console console{clock};
    Inputs inputs;
    HourlyCap cap{*dm, console, inputs};
    MessagePlan plan{*dm, clock};

    QString tempFolder() const { return work.filePath(QStringLiteral("epostatemp")); }
    QString outboxFolder() const { return work.filePath(QStringLiteral("outbox")); }
    QStringList tempFiles() const {
        return QDir(tempFolder())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    void drain(MailTransport& transport) {
        MailQueue(*dm, console, cap, plan, inputs, transport, work.path())
            .TescilKontrolEtMesajGonder();
    }
};

// Hands each mail to the pickup folder; before the first one, another workstation's data module
// on the same database logs a mail of its own to `addresses`, within the last hour.
class OtherStationLogsFirst final : public MailTransport {
public:
    OtherStationLogsFirst(const QString& folder, std::unique_ptr<TDM1> other, QString addresses)
        : pickup_(folder), other_(std::move(other)), addresses_(std::move(addresses)) {}
    DeliveryResult send(const SmtpSettings& smtp, const OutgoingMail& mail) override {
        if (!addresses_.isEmpty()) {
            addRecentLogRow(*other_, addresses_, 1);
            addresses_.clear();
        }
        return pickup_.send(smtp, mail);
    }

private:
    PickupTransport pickup_;
    std::unique_ptr<TDM1> other_;
    QString addresses_;
};

// Another workstation takes the row while this one sends it: the row is gone from the queue by
// the time the send has ended.
class OtherStationTakesRow final : public MailTransport {
public:
    OtherStationTakesRow(const TDM1& other, MailTransport& inner) : other_(other), inner_(inner) {}
    DeliveryResult send(const SmtpSettings& smtp, const OutgoingMail& mail) override {
        const DeliveryResult result = inner_.send(smtp, mail);
        other_.exec(QStringLiteral("DELETE FROM EPOSTAQUE"));
        return result;
    }

private:
    const TDM1& other_;
    MailTransport& inner_;
};

// The server accepts the mail but the answer never arrives: the mail is out, yet the drain sees
// a failure and keeps the row, as after a crash at that moment.
class ReplyIsLost final : public MailTransport {
public:
    explicit ReplyIsLost(MailTransport& inner) : inner_(inner) {}
    DeliveryResult send(const SmtpSettings& smtp, const OutgoingMail& mail) override {
        inner_.send(smtp, mail);
        throw MailError(QStringLiteral("Sunucunun cevabı alınamadı."));
    }

private:
    MailTransport& inner_;
};

// Hands each mail to the pickup folder; once the first is out, another program takes the
// database's write lock (tests/peers/sqlite_writer.py) before the drain may write its log row.
class WriterAfterFirstMail final : public MailTransport {
public:
    WriterAfterFirstMail(const QString& outbox, QString trigger, QString ready)
        : pickup_(outbox), trigger_(std::move(trigger)), ready_(std::move(ready)) {}
    DeliveryResult send(const SmtpSettings& smtp, const OutgoingMail& mail) override {
        const DeliveryResult result = pickup_.send(smtp, mail);
        if (QFile::exists(trigger_)) return result;
        QFile f(trigger_);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(trigger_));
        f.close();
        // Waits until the other program holds the lock (it says so within moments).
        for (int i = 0; i < 3000 && !QFile::exists(ready_); ++i) QThread::msleep(10);
        return result;
    }
    bool sendsOnAnyThread() const override { return true; }

private:
    PickupTransport pickup_;
    QString trigger_;
    QString ready_;
};

// Every file below a folder, relative to it.
QStringList filesBelow(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

}  // namespace

class TestMailQueue : public QObject {
    Q_OBJECT

private slots:
    void sentRowIsLoggedThenDeleted_data() { addDatabaseRows(); }
    void sentRowIsLoggedThenDeleted();
    void sendFailure_data();
    void sendFailure();
    void onlyRefusedRecipientStays_data();
    void onlyRefusedRecipientStays();
    void attachmentNames_data();
    void attachmentNames();
    void hourlyCap_data();
    void hourlyCap();
    void otherStationFillsCap_data() { addDatabaseRows(); }
    void otherStationFillsCap();
    void rowWithEmptyFields_data() { addDatabaseRows(); }
    void rowWithEmptyFields();
    void lineBreakInSubjectAddsNoHeader();
    void noQueueTable_data() { addDatabaseRows(); }
    void noQueueTable();
    void logAndDeleteTogether_data();
    void logAndDeleteTogether();
    void nextIsNotSentWhenLogFails_data() { addDatabaseRows(); }
    void nextIsNotSentWhenLogFails();
    void nextIsNotTriedWhenServerGoes();
    void logFailureAtEndIsReported();
    void tempFolderCannotBeCreated();
    void rowsWithoutAttachmentsGoWithoutTempFolder_data() { addDatabaseRows(); }
    void rowsWithoutAttachmentsGoWithoutTempFolder();
    void sameNamedAttachments_data();
    void sameNamedAttachments();
    void rowSentByAnother_data() { addDatabaseRows(); }
    void rowSentByAnother();
    void messageIdFollowsSource_data() { addDatabaseRows(); }
    void messageIdFollowsSource();
    void busyDatabase_data();
    void busyDatabase();
    void leftoversOfKilledDrainsOnly();
    void reusedIdGetsItsOwnMessageId_data();
    void reusedIdGetsItsOwnMessageId();
    void attachmentBytesAsStored_data();
    void attachmentBytesAsStored();
    void sqlServerReadsStoredBytes_data();
    void sqlServerReadsStoredBytes();
};

void TestMailQueue::sentRowIsLoggedThenDeleted() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Fixture o(kind);
    QVERIFY(o.dm);
    SmtpPeer peer;
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    o.inputs.port = QString::number(peer.port());

    const QString report = QStringLiteral("Kalem;Miktar\r\nÇelik boru;12,5\r\n");
    const QString list = QStringLiteral("ğüşıöç ĞÜŞİÖÇ");
    enqueue(*o.dm, {1001, "a@ornek.com, b@ornek.com", "Beyanname tescil edildi",
                        "Beyannameniz tescil edildi.", "rapor.csv", report, "liste.txt", list});
    enqueue(*o.dm, {QVariant(), "c@ornek.com", "Şirket duyurusu", "Ekli dosya yoktur."});
    SmtpTransport smtp{MailConfig()};
    o.drain(smtp);

    const QList<SmtpPeer::Received> received = peer.received();
    QCOMPARE(received.size(), 2);
    QCOMPARE(received[0].mailFrom, Sender);
    QCOMPARE(received[0].rcptTos, (QStringList{"a@ornek.com", "b@ornek.com"}));
    QCOMPARE(received[0].parsed.header("Subject"), QStringLiteral("Beyanname tescil edildi"));
    QCOMPARE(received[0].parsed.header("From"), Sender);
    QCOMPARE(joinLineEnds(received[0].parsed.body),
             QByteArray("Beyannameniz tescil edildi."));
    QCOMPARE(attachmentFileNames(received[0].parsed), (QStringList{"rapor.csv", "liste.txt"}));
    QCOMPARE(received[0].parsed.attachments[0].data, report.toUtf8());
    QCOMPARE(received[0].parsed.attachments[1].data, list.toUtf8());
    QCOMPARE(received[1].rcptTos, QStringList{"c@ornek.com"});
    QCOMPARE(received[1].parsed.header("Subject"), QStringLiteral("Şirket duyurusu"));
    QVERIFY(received[1].parsed.attachments.isEmpty());

    QCOMPARE(consoleTexts(o.console),
             (QStringList{"a@ornek.com, b@ornek.com adres(ler)ine (Beyanname tescil edildi) "
                          "konulu mesaj gönderildi.",
                          "c@ornek.com adres(ler)ine (Şirket duyurusu) konulu mesaj gönderildi."}));
    for (const Console::Line& s : o.console.lines()) QCOMPARE(s.colour, Renk::Black);

    QVERIFY(remainingSubjects(*o.dm).isEmpty());
    QVERIFY(o.tempFiles().isEmpty());

    const QList<QSqlRecord> log = logRows(*o.dm);
    QCOMPARE(log.size(), 2);
    const QDateTime once = QDateTime::currentDateTime().addSecs(-3600);
    const struct {
        int dosyaId;
        QString recipients, subject, message;
    } expected[] = {
        {1001, "a@ornek.com, b@ornek.com", "Beyanname tescil edildi",
         "Beyannameniz tescil edildi.\r\r" + AttachmentHeading + "  rapor.csv  liste.txt"},
        {0, "c@ornek.com", "Şirket duyurusu", "Ekli dosya yoktur.\r\r" + AttachmentHeading},
    };
    for (int i = 0; i < 2; ++i) {
        const QSqlRecord& r = log[i];
        QCOMPARE(SqlValue::integer(r.value("KONUTURU")), 1);
        QCOMPARE(SqlValue::integer(r.value("KACGUNKALA")), 0);
        QCOMPARE(SqlValue::integer(r.value("MESAJTIPI")), 1);
        QCOMPARE(SqlValue::integer(r.value("DOSYAID")), expected[i].dosyaId);
        QCOMPARE(SqlValue::text(r.value("KONU")), expected[i].subject);
        QCOMPARE(SqlValue::text(r.value("MESAJ")), expected[i].message);
        QCOMPARE(SqlValue::text(r.value("KIMEGITTI")), expected[i].recipients);
        QVERIFY(r.value("EKI").isNull());
        QVERIFY(SqlValue::dateTime(r.value("GONDERIMZAMANI")) > once);
    }

    // Those addresses now count towards the hourly cap.
    int count = 0;
    o.cap.SonBirSaatteFazlaMesajVar(count);
    QCOMPARE(count, 3);
}

void TestMailQueue::sendFailure_data() {
    QTest::addColumn<QString>("recipients");        // recipients of the first row
    QTest::addColumn<QStringList>("refuse");  // addresses the server refuses
    QTest::addColumn<QString>("durum");       // "", "baglanti", "sifre" or "data"
    QTest::addColumn<bool>("secondGoes");    // whether the good second row then goes

    QTest::newRow("alici yok") << "" << QStringList() << "" << true;
    QTest::newRow("yalniz virgul") << " , " << QStringList() << "" << true;
    QTest::newRow("@ olmayan adres") << "abc" << QStringList() << "" << true;
    QTest::newRow("sunucunun reddettigi alici")
        << "red@ornek.com" << QStringList{"red@ornek.com"} << "" << true;
    QTest::newRow("baglanti reddedildi") << "a@ornek.com" << QStringList() << "baglanti" << false;
    QTest::newRow("yanlis sifre") << "a@ornek.com" << QStringList() << "sifre" << false;
    QTest::newRow("DATA sirasinda kopan baglanti")
        << "a@ornek.com" << QStringList() << "data" << false;
}

void TestMailQueue::sendFailure() {
    QFETCH(QString, recipients);
    QFETCH(QStringList, refuse);
    QFETCH(QString, durum);
    QFETCH(bool, secondGoes);
    Fixture o(TestDatabase::Kind::Sqlite);
    QVERIFY(o.dm);
    SmtpPeer::Options options;
    options.refuseRcpt = refuse;
    options.dropData = durum == QLatin1String("data");
    if (durum == QLatin1String("sifre")) options.auth = Sender + QStringLiteral(":dogru");
    SmtpPeer peer(options);
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    o.inputs.port =
        QString::number(durum == QLatin1String("baglanti") ? SmtpPeer::closedPort() : peer.port());
    o.inputs.password = QStringLiteral("yanlis");

    enqueue(*o.dm, {5, recipients, "Birinci", "Gövde", "ek.txt", "ek içeriği"});
    enqueue(*o.dm, {6, "iyi@ornek.com", "İkinci", "Gövde"});
    SmtpTransport smtp{MailConfig()};
    if (durum == QLatin1String("baglanti") || durum == QLatin1String("sifre")) {
        // Every further row would meet the same server: the drain ends at the first row and
        // the failure passes to the check, which reports it once. Both rows stay.
        try {
            o.drain(smtp);
            QFAIL("the drain went on past a server that cannot be used");
        } catch (const MailError& e) {
            QVERIFY(e.stopsSending());
            QCOMPARE(e.server(), QStringLiteral("127.0.0.1:") + o.inputs.port);
        }
        QCOMPARE(consoleTexts(o.console), QStringList());
        QCOMPARE(remainingSubjects(*o.dm), (QStringList{"Birinci", "İkinci"}));
        QVERIFY(logRows(*o.dm).isEmpty());
        QVERIFY(o.tempFiles().isEmpty());
        return;
    }
    o.drain(smtp);

    const QStringList lines = consoleTexts(o.console);
    QCOMPARE(lines.size(), 2);
    const QString errorPrefix = QStringLiteral("HATA: (Birinci) konulu mesaj gönderilemedi!");
    QVERIFY2(lines[0].startsWith(errorPrefix), qPrintable(lines[0]));
    QVERIFY2(lines[0].size() > errorPrefix.size(), "the error text follows the line");
    QCOMPARE(o.console.lines()[0].colour, Renk::Red);
    // The attachment file is gone although the send failed.
    QVERIFY(o.tempFiles().isEmpty());

    if (secondGoes) {
        QCOMPARE(lines[1],
                 QStringLiteral("iyi@ornek.com adres(ler)ine (İkinci) konulu mesaj gönderildi."));
        QCOMPARE(remainingSubjects(*o.dm), QStringList{"Birinci"});
        const QList<QSqlRecord> log = logRows(*o.dm);
        QCOMPARE(log.size(), 1);
        QCOMPARE(SqlValue::text(log[0].value("KONU")), QStringLiteral("İkinci"));
        QCOMPARE(peer.received().size(), 1);
        QCOMPARE(peer.received()[0].rcptTos, QStringList{"iyi@ornek.com"});
    } else {
        QVERIFY2(
            lines[1].startsWith(QStringLiteral("HATA: (İkinci) konulu mesaj gönderilemedi!")),
            qPrintable(lines[1]));
        QCOMPARE(remainingSubjects(*o.dm), (QStringList{"Birinci", "İkinci"}));
        QVERIFY(logRows(*o.dm).isEmpty());
    }
}

void TestMailQueue::onlyRefusedRecipientStays_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QStringList>("refuse");   // addresses the server refuses
    QTest::addColumn<QStringList>("fields");  // who got the mail; empty: nobody, the row stays

    for (const char* db : {"sqlite", "postgres"}) {
        QTest::addRow("%s ilk adres reddedildi", db)
            << db << "kotu@ornek.com, iyi@ornek.com" << QStringList{"kotu@ornek.com"}
            << QStringList{"iyi@ornek.com"};
        QTest::addRow("%s ikisi de reddedildi", db)
            << db << "kotu@ornek.com, yok@ornek.com"
            << QStringList{"kotu@ornek.com", "yok@ornek.com"} << QStringList();
    }
}

// A list with refused addresses: the mail goes to the others, is logged with a note naming the
// refused ones and leaves the queue; each refused address gets a red line with the server's
// reason. Only a mail no recipient accepted stays queued.
void TestMailQueue::onlyRefusedRecipientStays() {
    QFETCH(QString, db);
    QFETCH(QString, recipients);
    QFETCH(QStringList, refuse);
    QFETCH(QStringList, fields);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Fixture o(kind);
    QVERIFY(o.dm);
    SmtpPeer::Options options;
    options.refuseRcpt = refuse;
    SmtpPeer peer(options);
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    o.inputs.port = QString::number(peer.port());
    enqueue(*o.dm, {5, recipients, "Fatura", "Gövde", "fatura.txt", "içerik"});
    enqueue(*o.dm, {6, "son@ornek.com", "Sonraki", "Gövde"});
    SmtpTransport smtp{MailConfig()};
    o.drain(smtp);

    const QStringList lines = consoleTexts(o.console);
    const QString reason =
        QStringLiteral(": 550 5.1.1 <%1>: Recipient address rejected: User unknown");
    const QList<SmtpPeer::Received> received = peer.received();
    QCOMPARE(received.size(), fields.isEmpty() ? 1 : 2);
    QCOMPARE(received.last().rcptTos, QStringList{"son@ornek.com"});
    if (fields.isEmpty()) {
        // Nobody took it: it failed as a whole, permanently, and stays for the next check.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QStringLiteral("HATA: (Fatura) konulu mesaj gönderilemedi!"
                                                       "Alıcıların hiçbiri kabul edilmedi: ") +
                                        refuse[0] + reason.arg(refuse[0]) + QStringLiteral("; ") +
                                        refuse[1]),
                 qPrintable(lines[0]));
        QCOMPARE(remainingSubjects(*o.dm), QStringList{"Fatura"});
        QCOMPARE(o.dm->readAll(QStringLiteral("SELECT SONHATATURU FROM EPOSTADENEME"))
                     .first()
                     .value(0)
                     .toString(),
                 QStringLiteral("alici-kalici"));
        QCOMPARE(logRows(*o.dm).size(), 1);
        return;
    }
    QCOMPARE(received.first().rcptTos, fields);
    QCOMPARE(received.first().parsed.attachments.size(), 1);
    QCOMPARE(lines,
             (QStringList{fields.join(u',') + QStringLiteral(" adres(ler)ine (Fatura) konulu "
                                                              "mesaj gönderildi."),
                          QStringLiteral("HATA: (Fatura) konulu mesaj bu adrese gönderilemedi: ") +
                              refuse[0] + reason.arg(refuse[0]),
                          QStringLiteral("son@ornek.com adres(ler)ine (Sonraki) konulu mesaj "
                                         "gönderildi.")}));
    QCOMPARE(o.console.lines()[1].colour, Renk::Red);
    // Both rows went out: both are logged and gone, and no attempt is left on record.
    QVERIFY(remainingSubjects(*o.dm).isEmpty());
    QVERIFY(o.dm->readAll(QStringLiteral("SELECT * FROM EPOSTADENEME")).isEmpty());
    const QList<QSqlRecord> log = logRows(*o.dm);
    QCOMPARE(log.size(), 2);
    // The log row keeps the recipients as queued; its text gets the note after its own parts.
    QCOMPARE(SqlValue::text(log[0].value("KIMEGITTI")), recipients);
    QCOMPARE(SqlValue::text(log[0].value("MESAJ")),
             QStringLiteral("Gövde\r\r") + AttachmentHeading + QStringLiteral("  fatura.txt\r\r") +
                 QStringLiteral("Reddedilen alıcılar: ") + refuse[0] + reason.arg(refuse[0]));
    QCOMPARE(SqlValue::text(log[1].value("MESAJ")), QStringLiteral("Gövde\r\r") + AttachmentHeading);
}

void TestMailQueue::attachmentNames_data() {
    QTest::addColumn<QStringList>("names");  // EKI1ADI, EKI2ADI, EKI3ADI as stored
    QTest::addColumn<QStringList>("attachments");  // attachment names in the mail
    QTest::addColumn<QString>("logTail");     // the end of the log's MESAJ

    QTest::newRow("ust klasore cikan")
        << QStringList{"../../x", "", ""} << QStringList{"x"} << QStringLiteral("  ../../x");
    QTest::newRow("Windows yolu") << QStringList{"C:\\temp\\x.pdf", "", ""} << QStringList{"x.pdf"}
                                  << QStringLiteral("  C:\\temp\\x.pdf");
    QTest::newRow("karisik ayiraclar")
        << QStringList{"a/b\\c.txt", "d:e.txt", ""} << QStringList{"c.txt", "e.txt"}
        << QStringLiteral("  a/b\\c.txt  d:e.txt");
    // Nothing of the name is left: the content goes under a neutral name, never dropped.
    QTest::newRow("ad kalmayan") << QStringList{"..", "klasor/", "/etc/."}
                                 << QStringList{"ek1", "ek2", "ek3"}
                                 << QStringLiteral("  ..  klasor/  /etc/.");
    // 128 Turkish letters fit the column but not a file name (256 bytes).
    const QString longText = QString(128, QChar(0x011F)) + QStringLiteral(".pdf");
    QTest::newRow("dosya adi olamayacak kadar uzun")
        << QStringList{longText, "kisa.txt", ""} << QStringList{"ek1.pdf", "kisa.txt"}
        << QStringLiteral("  ") + longText + QStringLiteral("  kisa.txt");
    QTest::newRow("ikinci ad bos") << QStringList{"", "ikinci.txt", ""} << QStringList{"ikinci.txt"}
                                   << QStringLiteral("  ikinci.txt");
    QTest::newRow("uc ek sirasiyla")
        << QStringList{"1.txt", "2.txt", "3.txt"} << QStringList{"1.txt", "2.txt", "3.txt"}
        << QStringLiteral("  1.txt  2.txt  3.txt");
    // A NUL ends the name, as it does for the program that stored it: no ".exe" behind a ".pdf".
    QTest::newRow("NUL in the name")
        << QStringList{QStringLiteral("fatura.pdf") + QChar(0) + QStringLiteral(".exe"),
                       QChar(0) + QStringLiteral("gizli.exe"), ""}
        << QStringList{"fatura.pdf", "ek2"} << QStringLiteral("  fatura.pdf  ek2");
    QTest::newRow("Turkce ad") << QStringList{"Gümrük Özeti.txt", "", ""}
                               << QStringList{"Gümrük Özeti.txt"}
                               << QStringLiteral("  Gümrük Özeti.txt");
}

void TestMailQueue::attachmentNames() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, attachments);
    QFETCH(QString, logTail);
    Fixture o(TestDatabase::Kind::Sqlite);
    QVERIFY(o.dm);
    // A row whose name is empty carries content all the same: it must not become an attachment.
    enqueue(*o.dm, {1, "a@ornek.com", "Ekler", "Gövde", names[0], "içerik 1", names[1],
                        "içerik 2", names[2], "içerik 3"});
    PickupTransport pickup(o.outboxFolder());
    o.drain(pickup);

    const QList<ParsedMail> mails = droppedMails(o.outboxFolder());
    QCOMPARE(mails.size(), 1);
    QCOMPARE(attachmentFileNames(mails[0]), attachments);
    QStringList upToNul;  // the names as far as their first NUL
    for (const QString& name : names) upToNul << name.left(name.indexOf(QChar(0)));
    for (const auto& attachment : mails[0].attachments) {
        int i =
            upToNul.indexOf(QRegularExpression(".*" + QRegularExpression::escape(attachment.filename)));
        const auto neutral =
            QRegularExpression(QStringLiteral("^ek([123])(\\..*)?$")).match(attachment.filename);
        if (i < 0 && neutral.hasMatch()) i = neutral.captured(1).toInt() - 1;
        QCOMPARE(attachment.data, QStringLiteral("içerik %1").arg(i + 1).toUtf8());
    }
    // Nothing was written outside the temporary folder, and nothing stays in it.
    QVERIFY(!QFileInfo::exists(o.work.filePath("x")));
    QVERIFY(!QFileInfo::exists(QDir(o.work.path()).filePath("../x")));
    QCOMPARE(QDir(o.work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"epostatemp", "outbox"}));
    QVERIFY(o.tempFiles().isEmpty());

    const QList<QSqlRecord> log = logRows(*o.dm);
    QCOMPARE(log.size(), 1);
    QCOMPARE(SqlValue::text(log[0].value("MESAJ")), "Gövde\r\r" + AttachmentHeading + logTail);
}

void TestMailQueue::hourlyCap_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QStringList>("earlier");  // KIMEGITTI of mails within the last hour
    QTest::addColumn<QStringList>("queue");     // KIMEGIDECEK of the queue rows
    QTest::addColumn<int>("sentRow");
    QTest::addColumn<int>("reportedCount");  // the count the cap report shows; -1: no report

    for (const QString db : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        const QByteArray d = db.toLatin1();
        QTest::newRow(d + " ilk satirdan once")
            << db << "2" << QStringList{"x@ornek.com, y@ornek.com"}
            << QStringList{"a@ornek.com", "b@ornek.com"} << 0 << 2;
        QTest::newRow(d + " birkac satirdan sonra")
            << db << "3" << QStringList()
            << QStringList{"a@ornek.com", "b@ornek.com", "c@ornek.com", "d@ornek.com",
                           "e@ornek.com"}
            << 3 << 3;
        QTest::newRow(d + " son mail siniri asar")
            << db << "3" << QStringList{"x@ornek.com"}
            << QStringList{"a@ornek.com,b@ornek.com,c@ornek.com", "d@ornek.com"} << 1 << 4;
        QTest::newRow(d + " bos kuyruk, sinir dolu")
            << db << "1" << QStringList{"x@ornek.com"} << QStringList() << 0 << -1;
        QTest::newRow(d + " saatten eski gonderimler sayilmaz")
            << db << "1" << QStringList() << QStringList{"a@ornek.com"} << 1 << -1;
    }
}

void TestMailQueue::hourlyCap() {
    QFETCH(QString, db);
    QFETCH(QString, limit);
    QFETCH(QStringList, earlier);
    QFETCH(QStringList, queue);
    QFETCH(int, sentRow);
    QFETCH(int, reportedCount);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Fixture o(kind);
    QVERIFY(o.dm);
    o.inputs.hourlyMailCount = limit;
    for (const QString& k : earlier) addRecentLogRow(*o.dm, k, 30);
    addRecentLogRow(*o.dm, "eski1@ornek.com, eski2@ornek.com", 90);
    QStringList subjects;
    for (int i = 0; i < queue.size(); ++i) {
        subjects << QStringLiteral("Konu %1").arg(i + 1);
        enqueue(*o.dm, {i, queue[i], subjects.last(), "Gövde"});
    }
    PickupTransport pickup(o.outboxFolder());
    o.drain(pickup);

    QCOMPARE(droppedMails(o.outboxFolder()).size(), sentRow);
    QCOMPARE(logRows(*o.dm).size(), sentRow);
    QCOMPARE(remainingSubjects(*o.dm), subjects.mid(sentRow));

    QStringList expected;
    for (int i = 0; i < sentRow; ++i)
        expected << queue[i] + " adres(ler)ine (" + subjects[i] + ") konulu mesaj gönderildi.";
    if (reportedCount >= 0)
        expected
            << "Son bir saat içerisinde belirlenen limitlerin üzerinde mesaj gönderimi var!"
            << "Belirli bir süre geçmeden yeni mesaj gönderilemez."
            << QStringLiteral("Son 1 saat içerisinde gönderilen mesaj sayısı: %1").arg(reportedCount);
    QCOMPARE(consoleTexts(o.console), expected);
}

// Another workstation's mails fill the hour while this drain runs: the count this drain keeps
// does not see them until it comes near the cap and reads the log again; then the drain stops.
void TestMailQueue::otherStationFillsCap() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Fixture o(kind);
    QVERIFY(o.dm);
    o.inputs.hourlyMailCount = QStringLiteral("20");
    QStringList subjects;
    for (int i = 0; i < 15; ++i) {
        subjects << QStringLiteral("Konu %1").arg(i + 1);
        enqueue(*o.dm, {i, QStringLiteral("a%1@ornek.com").arg(i), subjects.last(), "Gövde"});
    }
    QStringList otherAddresses;
    for (int i = 0; i < 25; ++i) otherAddresses << QStringLiteral("b%1@o.tr").arg(i);
    std::unique_ptr<TDM1> other = o.tdb.connectOnly();
    QVERIFY(other);
    OtherStationLogsFirst transport(o.outboxFolder(), std::move(other),
                                     otherAddresses.join(QLatin1Char(',')));
    o.drain(transport);

    // Ten of its own addresses bring the kept count within ten of the cap of 20: the log read
    // then finds the other workstation's 25 as well and the drain stops there.
    const int sent = 10;
    const QStringList lines = consoleTexts(o.console);
    QVERIFY2(lines.filter(QStringLiteral("HATA")).isEmpty(), qPrintable(lines.join('\n')));
    QCOMPARE(droppedMails(o.outboxFolder()).size(), sent);
    QCOMPARE(logRows(*o.dm).size(), sent);
    QCOMPARE(remainingSubjects(*o.dm), subjects.mid(sent));
    QCOMPARE(lines.size(), sent + 3);
    QCOMPARE(lines.last(),
             QStringLiteral("Son 1 saat içerisinde gönderilen mesaj sayısı: %1").arg(25 + sent));
}

void TestMailQueue::rowWithEmptyFields() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Fixture o(kind);
    QVERIFY(o.dm);
    o.dm->exec(QStringLiteral("INSERT INTO EPOSTAQUE (KIMEGIDECEK) VALUES ('a@ornek.com')"));
    PickupTransport pickup(o.outboxFolder());
    o.drain(pickup);

    const QList<ParsedMail> mails = droppedMails(o.outboxFolder());
    QCOMPARE(mails.size(), 1);
    QVERIFY(mails[0].attachments.isEmpty());
    QCOMPARE(consoleTexts(o.console),
             QStringList{"a@ornek.com adres(ler)ine () konulu mesaj gönderildi."});
    QVERIFY(remainingSubjects(*o.dm).isEmpty());
    const QList<QSqlRecord> log = logRows(*o.dm);
    QCOMPARE(log.size(), 1);
    QCOMPARE(SqlValue::integer(log[0].value("DOSYAID")), 0);
    QVERIFY(!log[0].value("DOSYAID").isNull());
    QCOMPARE(SqlValue::text(log[0].value("MESAJ")), "\r\r" + AttachmentHeading);
    QVERIFY(o.tempFiles().isEmpty());
}

void TestMailQueue::lineBreakInSubjectAddsNoHeader() {
    Fixture o(TestDatabase::Kind::Sqlite);
    QVERIFY(o.dm);
    SmtpPeer peer;
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    o.inputs.port = QString::number(peer.port());
    enqueue(*o.dm, {1, "a@ornek.com", "Fatura\r\nBcc: gizli@ornek.com", "Gövde"});
    SmtpTransport smtp{MailConfig()};
    o.drain(smtp);

    const QList<SmtpPeer::Received> received = peer.received();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received[0].rcptTos, QStringList{"a@ornek.com"});
    QCOMPARE(received[0].parsed.headerCount("Bcc"), 0);
    QCOMPARE(received[0].parsed.headerCount("Subject"), 1);
    const QString subject = received[0].parsed.header("Subject");
    QVERIFY2(!subject.contains('\r') && !subject.contains('\n'), qPrintable(subject));
    QVERIFY(subject.contains("Bcc: gizli@ornek.com"));  // kept as subject text, not a header
    QVERIFY(received[0].parsed.defects.isEmpty());
}

void TestMailQueue::noQueueTable() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open(false);
    QVERIFY(dm);
    StandInSchema::Options options;
    options.queueTable = false;
    StandInSchema::build(*dm, options);
    SchemaUpgrade(*dm).run();

    QTemporaryDir work;
    SystemClock clock;
    Console console(clock);
    Inputs inputs;
    HourlyCap cap(*dm, console, inputs);
    MessagePlan plan(*dm, clock);
    PickupTransport pickup(work.filePath("outbox"));
    MailQueue queue(*dm, console, cap, plan, inputs, pickup, work.path());
    try {
        queue.TescilKontrolEtMesajGonder();
        QFAIL("a missing queue table must end the drain with a database error");
    } catch (const DatabaseError& e) {
        QVERIFY2(e.text().contains("EPOSTAQUE"), qPrintable(e.text()));
    }
    QVERIFY(console.lines().isEmpty());
}

void TestMailQueue::logAndDeleteTogether_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("broken");  // "log": the log row is refused; "silme": the DELETE
    for (const QString db : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        const QByteArray d = db.toLatin1();
        QTest::newRow(d + " log yazilamaz") << db << "log";
        QTest::newRow(d + " satir silinemez") << db << "silme";
    }
}

void TestMailQueue::logAndDeleteTogether() {
    QFETCH(QString, db);
    QFETCH(QString, broken);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Fixture o(kind);
    QVERIFY(o.dm);
    enqueue(*o.dm, {1, "a@ornek.com", "Birinci", "Gövde", "ek.txt", "içerik"});
    enqueue(*o.dm, {2, "b@ornek.com", "İkinci", "Gövde"});

    // A trigger refuses the write: the log row, or the deletion that follows it.
    const QString table = broken == QLatin1String("log")
                              ? QStringLiteral("INSERT ON GIDENMESAJLOG")
                              : QStringLiteral("DELETE ON EPOSTAQUE");
    refuseWrites(*o.dm, kind, table);

    PickupTransport pickup(o.outboxFolder());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, o.drain(pickup));

    // The first mail went out; its row stays for the next check, with no log row left behind,
    // and the drain went no further.
    QCOMPARE(droppedMails(o.outboxFolder()).size(), 1);
    QCOMPARE(remainingSubjects(*o.dm), (QStringList{"Birinci", "İkinci"}));
    QVERIFY(o.dm->readAll(QStringLiteral("SELECT * FROM GIDENMESAJLOG")).isEmpty());
    QVERIFY(o.tempFiles().isEmpty());

    // The connection is usable again afterwards: no transaction was left open.
    o.dm->exec(QStringLiteral("UPDATE EPOSTAQUE SET KONU = 'Yeniden' WHERE DOSYAID = 2"));
    QCOMPARE(remainingSubjects(*o.dm), (QStringList{"Birinci", "Yeniden"}));
}

// Over SMTP the next mail is on the wire while the one before it is being logged, and is handed
// over only once that log row stands. When the log row is refused, the next mail is withdrawn
// at the end of its DATA: the server has had its MAIL FROM, RCPT TO, DATA and text, never the
// dot, so it takes one mail only; nothing is logged and all three rows stay.
void TestMailQueue::nextIsNotSentWhenLogFails() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Fixture o(kind);
    QVERIFY(o.dm);
    FaultPeer peer(QStringLiteral("none"));
    QVERIFY(peer.port() != 0);
    o.inputs.port = QString::number(peer.port());
    enqueue(*o.dm, {1, "a@ornek.com", "Birinci", "Gövde"});
    enqueue(*o.dm, {2, "b@ornek.com", "İkinci", "Gövde", "ek.txt", "içerik"});
    enqueue(*o.dm, {3, "c@ornek.com", "Üçüncü", "Gövde"});
    refuseWrites(*o.dm, kind, QStringLiteral("INSERT ON GIDENMESAJLOG"));

    MailConfig cfg;
    cfg.replyTimeout = 20;
    SmtpTransport smtp{cfg};
    QVERIFY(smtp.sendsOnAnyThread());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, o.drain(smtp));

    QCOMPARE(peer.accepted(), 1);
    QStringList verbs;
    for (const QString& row : peer.commands()) verbs << row.section(QLatin1Char(' '), 1, 1);
    QCOMPARE(verbs.count(QStringLiteral("DATA")), 2);
    QVERIFY2(!verbs.contains(QStringLiteral("RSET")), qPrintable(verbs.join(' ')));
    QCOMPARE(remainingSubjects(*o.dm), (QStringList{"Birinci", "İkinci", "Üçüncü"}));
    QVERIFY(o.dm->readAll(QStringLiteral("SELECT * FROM GIDENMESAJLOG")).isEmpty());
    // The first mail went out but is never reported as sent: its red line says that it stays
    // queued. The withdrawn one neither failed nor went.
    const QStringList lines = consoleTexts(o.console);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(MailQueue::logFailedLine(QStringLiteral("Birinci"), QString())),
             qPrintable(lines[0]));
    QCOMPARE(o.console.lines()[0].colour, Renk::Red);
    QVERIFY(o.dm->readAll(QStringLiteral("SELECT * FROM EPOSTADENEME")).isEmpty());
    QVERIFY(o.tempFiles().isEmpty());

    // Once the log takes rows again, the next check sends the three, the first a second time.
    allowWrites(*o.dm, kind, QStringLiteral("GIDENMESAJLOG"));
    o.drain(smtp);
    QCOMPARE(peer.accepted(), 4);
    QVERIFY(remainingSubjects(*o.dm).isEmpty());
    QCOMPARE(logRows(*o.dm).size(), 3);
}

// The row after a mail is started ahead while that mail is on the wire, but goes only once the
// mail is out. When the server turns the first mail away at the door, the drain ends there: the
// second row never reaches the server and has no failed attempt on record.
void TestMailQueue::nextIsNotTriedWhenServerGoes() {
    Fixture o(TestDatabase::Kind::Sqlite);
    QVERIFY(o.dm);
    FaultPeer peer(QStringLiteral("greet-421"));
    QVERIFY(peer.port() != 0);
    o.inputs.port = QString::number(peer.port());
    for (int i = 1; i <= 3; ++i)
        enqueue(*o.dm, {i, QStringLiteral("alici%1@ornek.com").arg(i),
                            QStringLiteral("Satır %1").arg(i), "Gövde"});
    SmtpTransport smtp{MailConfig()};
    try {
        o.drain(smtp);
        QFAIL("the drain went on past a server that turns it away");
    } catch (const MailError& e) {
        QVERIFY(e.stopsSending());
    }
    QCOMPARE(peer.connections(), 1);
    QCOMPARE(remainingSubjects(*o.dm), (QStringList{"Satır 1", "Satır 2", "Satır 3"}));
    const QList<QSqlRecord> attempts =
        o.dm->readAll(QStringLiteral("SELECT EPOSTAQUEID FROM EPOSTADENEME"));
    QCOMPARE(attempts.size(), 1);
    QVERIFY(o.tempFiles().isEmpty());
}

// The mail before a row whose attachment cannot be written is out but not yet logged. That
// row fails alone, and the mail before it gets its log row first; when the database refuses
// that too, only the red line says what became of the mail (never "gönderildi"), and the
// database's error ends the drain.
void TestMailQueue::logFailureAtEndIsReported() {
    Fixture o(TestDatabase::Kind::Sqlite);
    QVERIFY(o.dm);
    {
        // A file where the folder should be.
        QFile blocker(o.tempFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    enqueue(*o.dm, {1, "a@ornek.com", "Eksiz", "Gövde"});
    enqueue(*o.dm, {2, "b@ornek.com", "Ekli", "Gövde", "ek.txt", "içerik"});
    o.dm->exec(
        QStringLiteral("CREATE TRIGGER yazma_reddet BEFORE INSERT ON GIDENMESAJLOG "
                       "BEGIN SELECT RAISE(ABORT, 'reddedildi'); END"));
    PickupTransport pickup(o.outboxFolder());
    QVERIFY(pickup.sendsOnAnyThread());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, o.drain(pickup));

    QCOMPARE(droppedMails(o.outboxFolder()).size(), 1);
    QCOMPARE(remainingSubjects(*o.dm), (QStringList{"Eksiz", "Ekli"}));
    QVERIFY(o.dm->readAll(QStringLiteral("SELECT * FROM GIDENMESAJLOG")).isEmpty());
    const QStringList lines = consoleTexts(o.console);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(
                 QStringLiteral("HATA: (Eksiz) konulu mesaj gönderildi ancak günlüğe yazılamadı; "
                                "kuyrukta kaldı ve bir sonraki kontrolde yeniden gönderilecek.")),
             qPrintable(lines[0]));
    QVERIFY2(lines[0].contains(QStringLiteral("reddedildi")), qPrintable(lines[0]));
    QCOMPARE(o.console.lines()[0].colour, Renk::Red);
}

void TestMailQueue::tempFolderCannotBeCreated() {
    Fixture o(TestDatabase::Kind::Sqlite);
    QVERIFY(o.dm);
    {
        // A file where the folder should be.
        QFile blocker(o.tempFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    enqueue(*o.dm, {1, "a@ornek.com", "Birinci", "Gövde", "ek.txt", "içerik"});
    PickupTransport pickup(o.outboxFolder());
    o.drain(pickup);
    QCOMPARE(remainingSubjects(*o.dm), QStringList{"Birinci"});
    QVERIFY(droppedMails(o.outboxFolder()).isEmpty());
    const QStringList lines = consoleTexts(o.console);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(QStringLiteral("HATA: (Birinci) konulu mesaj gönderilemedi! ")),
             qPrintable(lines[0]));
    QVERIFY2(lines[0].contains("epostatemp"), qPrintable(lines[0]));
    // Recorded as a failure of this computer, never towards holding the row.
    const QList<QSqlRecord> attempt = o.dm->readAll(
        QStringLiteral("SELECT DENEMESAYISI, KALICIHATASAYISI, SONHATATURU FROM EPOSTADENEME"));
    QCOMPARE(attempt.size(), 1);
    QCOMPARE(SqlValue::integer(attempt[0].value(0)), 1);
    QCOMPARE(SqlValue::integer(attempt[0].value(1)), 0);
    QCOMPARE(SqlValue::text(attempt[0].value(2)), QStringLiteral("dosya"));
}

// The temporary folder is only needed for attachments: when it cannot be made (a read-only or
// full work folder), the rows without one still go out (and an empty queue stays silent), and
// each row with an attachment fails alone with its red line and stays for the next check.
void TestMailQueue::rowsWithoutAttachmentsGoWithoutTempFolder() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Fixture o(kind);
    QVERIFY(o.dm);
    {
        // A file where the folder should be.
        QFile blocker(o.tempFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    PickupTransport pickup(o.outboxFolder());

    o.drain(pickup);
    QVERIFY(o.console.lines().isEmpty());

    enqueue(*o.dm, {1, "a@ornek.com", "Eksiz", "Gövde"});
    o.dm->exec(
        QStringLiteral("INSERT INTO EPOSTAQUE (KIMEGIDECEK,KONU,MESAJ,EKI1,EKI1ADI) "
                       "VALUES ('b@ornek.com','Ekli','Gövde','içerik','ek.txt')"));
    enqueue(*o.dm, {3, "c@ornek.com", "Sonraki", "Gövde"});
    o.dm->exec(
        QStringLiteral("INSERT INTO EPOSTAQUE (KIMEGIDECEK,KONU,MESAJ,EKI2,EKI2ADI) "
                       "VALUES ('d@ornek.com','Ekli 2','Gövde','içerik','ek2.txt')"));
    o.drain(pickup);

    QStringList sentSubjects;
    for (const ParsedMail& m : droppedMails(o.outboxFolder()))
        sentSubjects << m.header("Subject");
    sentSubjects.sort();
    QCOMPARE(sentSubjects, (QStringList{"Eksiz", "Sonraki"}));
    QCOMPARE(remainingSubjects(*o.dm), (QStringList{"Ekli", "Ekli 2"}));
    QCOMPARE(logRows(*o.dm).size(), 2);
    const QStringList lines = consoleTexts(o.console);
    QCOMPARE(lines.filter(QStringLiteral("konulu mesaj gönderilemedi!")).size(), 2);
    QCOMPARE(lines.filter(QStringLiteral("konulu mesaj gönderildi.")).size(), 2);
}

// Attachments of one row with the same bare name, as Windows would see it (letter case
// ignored): each reaches the recipient under its own name with its own content, and nothing is
// left in the temporary folder.
void TestMailQueue::sameNamedAttachments_data() {
    QTest::addColumn<QStringList>("names");  // EKI1ADI, EKI2ADI, EKI3ADI as stored
    QTest::addColumn<QStringList>("attachments");  // attachment names in the mail, in order

    QTest::newRow("ayni ad") << QStringList{"a.txt", "a.txt", ""} << QStringList{"a.txt", "a.txt"};
    QTest::newRow("farkli klasorlerde ayni ad")
        << QStringList{"x/a.txt", "y\\a.txt", ""} << QStringList{"a.txt", "a.txt"};
    QTest::newRow("yalniz harf buyuklugu farkli")
        << QStringList{"Fatura.PDF", "fatura.pdf", ""} << QStringList{"Fatura.PDF", "fatura.pdf"};
    QTest::newRow("uc ek ayni ad") << QStringList{"C:\\a\\rapor.csv", "rapor.csv", "b/RAPOR.csv"}
                                   << QStringList{"rapor.csv", "rapor.csv", "RAPOR.csv"};
    QTest::newRow("Turkce harfler")
        << QStringList{"Özet.txt", "özet.txt", ""} << QStringList{"Özet.txt", "özet.txt"};
}

void TestMailQueue::sameNamedAttachments() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, attachments);
    Fixture o(TestDatabase::Kind::Sqlite);
    QVERIFY(o.dm);
    enqueue(*o.dm, {1, "a@ornek.com", "Ekler", "Gövde", names[0], "içerik 1", names[1],
                        "içerik 2", names[2], "içerik 3"});
    // A second row with a name of the first: rows never read each other's files.
    enqueue(*o.dm, {2, "b@ornek.com", "Baska", "Gövde", names[0], "ikinci satır"});
    PickupTransport pickup(o.outboxFolder());
    o.drain(pickup);

    const QList<ParsedMail> mails = droppedMails(o.outboxFolder());
    QCOMPARE(mails.size(), 2);
    const ParsedMail& first =
        mails[0].header("Subject") == QLatin1String("Ekler") ? mails[0] : mails[1];
    const ParsedMail& second = &first == &mails[0] ? mails[1] : mails[0];
    QCOMPARE(attachmentFileNames(first), attachments);
    for (int i = 0; i < attachments.size(); ++i)
        QCOMPARE(first.attachments[i].data, QStringLiteral("içerik %1").arg(i + 1).toUtf8());
    QCOMPARE(second.attachments.size(), 1);
    QCOMPARE(second.attachments[0].data, QStringLiteral("ikinci satır").toUtf8());

    QVERIFY(remainingSubjects(*o.dm).isEmpty());
    QVERIFY2(o.tempFiles().isEmpty(), qPrintable(o.tempFiles().join(", ")));
}

// The deletion must take exactly the row that was sent. When another instance took it
// meanwhile, this instance's log row is rolled back and a red line says so; the other
// instance's log row is the one that counts, and the drain goes on.
void TestMailQueue::rowSentByAnother() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Fixture o(kind);
    QVERIFY(o.dm);
    auto other = o.tdb.connectOnly();
    QVERIFY(other);
    enqueue(*o.dm, {1, "a@ornek.com", "Kapilan", "Gövde", "ek.txt", "içerik"});
    PickupTransport pickup(o.outboxFolder());
    OtherStationTakesRow transport(*other, pickup);
    o.drain(transport);

    const QStringList lines = consoleTexts(o.console);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0],
             QStringLiteral("a@ornek.com adres(ler)ine (Kapilan) konulu mesaj gönderildi."));
    QVERIFY2(lines[1].startsWith(
                 QStringLiteral("HATA: (Kapilan) konulu mesajın kuyruk kaydı silinemedi")),
             qPrintable(lines[1]));
    QCOMPARE(o.console.lines()[1].colour, Renk::Red);
    QVERIFY(logRows(*o.dm).isEmpty());
    QVERIFY(o.tempFiles().isEmpty());

    // The connection is usable again: no transaction was left open.
    enqueue(*o.dm, {2, "b@ornek.com", "Sonraki", "Gövde"});
    o.drain(pickup);
    QCOMPARE(logRows(*o.dm).size(), 1);
    QVERIFY(remainingSubjects(*o.dm).isEmpty());
}

// A queued mail's Message-ID comes from the database's identity, its EPOSTAQUEID and what the
// row holds: sent again after its answer was lost, it carries the same one, and the log
// records it.
void TestMailQueue::messageIdFollowsSource() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Fixture o(kind);
    QVERIFY(o.dm);
    enqueue(*o.dm, {1, "a@ornek.com", "Birinci", "Gövde"});
    enqueue(*o.dm, {2, "b@ornek.com", "İkinci", "Gövde"});
    QStringList queueIds;
    for (const QSqlRecord& r :
         o.dm->readAll(QStringLiteral("SELECT EPOSTAQUEID FROM EPOSTAQUE ORDER BY EPOSTAQUEID")))
        queueIds << SqlValue::text(r.value(0));
    const QString messageId = DatabaseIdentity::read(*o.dm);

    PickupTransport pickup(o.outboxFolder());
    ReplyIsLost lost(pickup);
    o.drain(lost);
    QCOMPARE(remainingSubjects(*o.dm), (QStringList{"Birinci", "İkinci"}));
    o.drain(pickup);
    QVERIFY(remainingSubjects(*o.dm).isEmpty());

    const QList<ParsedMail> mails = droppedMails(o.outboxFolder());
    QCOMPARE(mails.size(), 4);
    QHash<QString, QStringList> bySubject;  // subject -> Message-IDs of its sends
    for (const ParsedMail& m : mails) bySubject[m.header("Subject")] << m.header("Message-ID");
    QCOMPARE(bySubject.size(), 2);
    const QString first = bySubject.value("Birinci").value(0);
    const QString second = bySubject.value("İkinci").value(0);
    // Both sends of one row carry one Message-ID; the two rows carry two.
    QCOMPARE(bySubject.value("Birinci"), (QStringList{first, first}));
    QCOMPARE(bySubject.value("İkinci"), (QStringList{second, second}));
    QVERIFY(first != second);
    const QRegularExpression pattern(QStringLiteral("^<kuyruk\\.(\\d+)\\.[0-9a-f]{12}\\.") + messageId +
                                   QStringLiteral("@ornek\\.com>$"));
    QCOMPARE(pattern.match(first).captured(1), queueIds[0]);
    QCOMPARE(pattern.match(second).captured(1), queueIds[1]);

    const QList<QSqlRecord> log = logRows(*o.dm);
    QCOMPARE(log.size(), 2);
    for (const QSqlRecord& r : log)
        QCOMPARE(SqlValue::text(r.value("MESAJID")),
                 SqlValue::text(r.value("KONU")) == QLatin1String("Birinci") ? first : second);
}

// A queue number comes back for another mail once its row is gone (SQLite's INTEGER PRIMARY
// KEY without AUTOINCREMENT, a table emptied or restored): the new mail gets a Message-ID of its
// own, so that no mail program folds it into the earlier one as a copy. Each row differs from
// the first in one field; the last differs in nothing and is the same mail.
void TestMailQueue::reusedIdGetsItsOwnMessageId_data() {
    QTest::addColumn<QString>("alan");  // the column that differs, empty: none
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("same");  // the same Message-ID expected

    QTest::newRow("konu") << "KONU" << QVariant("Başka fatura") << false;
    QTest::newRow("alici") << "KIMEGIDECEK" << QVariant("b@ornek.com") << false;
    QTest::newRow("govde") << "MESAJ" << QVariant("Başka gövde") << false;
    QTest::newRow("eklenme zamani")
        << "EKLEMEZAMANI" << QVariant(QDateTime(QDate(2026, 3, 2), QTime(9, 0, 1))) << false;
    QTest::newRow("ek icerigi") << "EKI1" << QVariant("başka içerik") << false;
    QTest::newRow("ek adi") << "EKI1ADI" << QVariant("baska.txt") << false;
    QTest::newRow("ayni satir yeniden") << "" << QVariant() << true;
}

void TestMailQueue::reusedIdGetsItsOwnMessageId() {
    QFETCH(QString, alan);
    QFETCH(QVariant, value);
    QFETCH(bool, same);
    Fixture o(TestDatabase::Kind::Sqlite);
    QVERIFY(o.dm);
    QHash<QString, QVariant> row{
        {"EPOSTAQUEID", 7},
        {"DOSYAID", 0},
        {"KIMEGIDECEK", "a@ornek.com"},
        {"KONU", "Fatura"},
        {"MESAJ", "Gövde"},
        {"EKI1", "içerik"},
        {"EKI1ADI", "fatura.txt"},
        {"EKLEMEZAMANI", QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0))},
    };
    auto insert = [&] {
        const QStringList columns = row.keys();
        QVariantList values;
        for (const QString& k : columns) values << row.value(k);
        o.dm->exec(QStringLiteral("INSERT INTO EPOSTAQUE (%1) VALUES (%2)")
                       .arg(columns.join(','), QStringList(columns.size(), "?").join(',')),
                   values);
    };
    PickupTransport pickup(o.outboxFolder());
    insert();
    o.drain(pickup);
    if (!alan.isEmpty()) row[alan] = value;
    insert();  // the same EPOSTAQUEID once more
    o.drain(pickup);

    const QList<ParsedMail> mails = droppedMails(o.outboxFolder());
    QCOMPARE(mails.size(), 2);
    const QString first = mails[0].header("Message-ID");
    const QString second = mails[1].header("Message-ID");
    QVERIFY(first.startsWith(QLatin1String("<kuyruk.7.")));
    QVERIFY(second.startsWith(QLatin1String("<kuyruk.7.")));
    QCOMPARE(first == second, same);
    QStringList logged;
    for (const QSqlRecord& r : logRows(*o.dm)) logged << SqlValue::text(r.value("MESAJID"));
    QCOMPARE(logged, (QStringList{first, second}));
}

namespace {
QByteArray allBytes() {
    QByteArray b;
    for (int i = 0; i < 256; ++i) b.append(char(i));
    return b;
}
// "Gümrük beyannamesi: ĞÜŞİÖÇ ğüşıöç" in code page 1254, as a Windows program writes it.
const QByteArray Cp1254Text =
    "G\xFCmr\xFCk beyannamesi: \xD0\xDC\xDE\xDD\xD6\xC7 \xF0\xFC\xFE\xFD\xF6\xE7";
}  // namespace

// Attachment content goes out exactly as the filling program stored it: bytes that are no
// UTF-8 (a binary file, code-page text) reach the recipient unchanged, whatever the column's
// type. Every row is read back from the SMTP server's own MIME decoding.
//   SQLite: a BLOB, and TEXT holding bytes that are no UTF-8 (as SQLite keeps what it is given);
//   PostgreSQL: bytea as it is, text as the database's bytes.
void TestMailQueue::attachmentBytesAsStored_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("pattern");  // how the filling program stores it
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("empty");  // stored as NULL

    const QByteArray utf8 = QStringLiteral("Beyanname özeti: ĞÜŞİÖÇ ğüşıöç €").toUtf8();
    for (const char* db : {"sqlite", "postgres"}) {
        const bool pg = QLatin1String(db) == QLatin1String("postgres");
        const char* binary = pg ? "bytea" : "blob";
        QTest::addRow("%s ikili 0-255 (%s)", db, binary) << db << binary << allBytes() << false;
        QTest::addRow("%s Windows-1254 metin (%s)", db, binary)
            << db << binary << Cp1254Text << false;
        if (!pg) {
            // SQLite's TEXT keeps whatever bytes it was given.
            QTest::addRow("sqlite ikili 0-255 (text)")
                << db << "text-bayt" << allBytes() << false;
            QTest::addRow("sqlite Windows-1254 metin (text)")
                << db << "text-bayt" << Cp1254Text << false;
        }
        QTest::addRow("%s UTF-8 metin (text)", db) << db << "text" << utf8 << false;
        QTest::addRow("%s bos (text)", db) << db << "text" << QByteArray("") << false;
        QTest::addRow("%s bos (%s)", db, binary) << db << binary << QByteArray("") << false;
        QTest::addRow("%s NULL", db) << db << "text" << QByteArray() << true;
    }
}

// Another program holds the SQLite database's write lock when the drain comes to the log row of
// a mail that went out. Within the busy wait the drain waits for it and goes on as usual; past
// it, the mail is never reported as sent: its red line says that it stays queued, and the
// database's error ends the drain.
void TestMailQueue::busyDatabase_data() {
    QTest::addColumn<int>("busyTimeout");  // [database] busy_timeout, seconds
    QTest::addColumn<double>("hold");      // how long the other program keeps the lock
    QTest::addColumn<bool>("logged");
    // Longer than the five seconds the database driver would wait by itself.
    QTest::newRow("writer done within the wait") << 30 << 6.0 << true;
    QTest::newRow("writer past the wait") << 1 << 120.0 << false;
}

void TestMailQueue::busyDatabase() {
    QFETCH(int, busyTimeout);
    QFETCH(double, hold);
    QFETCH(bool, logged);
    Fixture o(TestDatabase::Kind::Sqlite);
    QVERIFY(o.dm);
    enqueue(*o.dm, {1, "a@ornek.com", "Birinci", "Gövde", "ek.txt", "içerik"});
    enqueue(*o.dm, {2, "b@ornek.com", "İkinci", "Gövde"});

    DatabaseConfig cfg = o.tdb.config();
    cfg.busyTimeout = busyTimeout;
    TDM1 dm;
    QVERIFY(dm.connectTo(cfg));
    HourlyCap cap{dm, o.console, o.inputs};
    MessagePlan plan{dm, o.clock};
    const QString trigger = o.work.filePath(QStringLiteral("trigger"));
    const QString ready = o.work.filePath(QStringLiteral("ready"));
    QProcess writer;
    writer.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ZR_TEST_PEERS_DIR "/sqlite_writer.py"), cfg.path, trigger, ready,
                  QString::number(hold)});
    QVERIFY(writer.waitForStarted(30000));
    WriterAfterFirstMail transport(o.outboxFolder(), trigger, ready);
    MailQueue queue(dm, o.console, cap, plan, o.inputs, transport, o.work.path());
    bool ended = false;
    try {
        queue.TescilKontrolEtMesajGonder();
    } catch (const DatabaseError& e) {
        ended = true;
        QVERIFY2(e.text().contains(QStringLiteral("locked")), qPrintable(e.text()));
    }
    QVERIFY(QFile::exists(ready));
    writer.kill();
    writer.waitForFinished(10000);

    const QStringList lines = consoleTexts(o.console);
    QCOMPARE(ended, !logged);
    if (logged) {
        QCOMPARE(droppedMails(o.outboxFolder()).size(), 2);
        QVERIFY(remainingSubjects(*o.dm).isEmpty());
        QCOMPARE(logRows(*o.dm).size(), 2);
        QCOMPARE(lines,
                 (QStringList{"a@ornek.com adres(ler)ine (Birinci) konulu mesaj gönderildi.",
                              "b@ornek.com adres(ler)ine (İkinci) konulu mesaj gönderildi."}));
    } else {
        // The first went out, the second was withdrawn before it was handed over.
        QCOMPARE(droppedMails(o.outboxFolder()).size(), 1);
        QCOMPARE(remainingSubjects(*o.dm), (QStringList{"Birinci", "İkinci"}));
        QVERIFY(logRows(*o.dm).isEmpty());
        QCOMPARE(lines.size(), 1);
        QVERIFY2(
            lines[0].startsWith(MailQueue::logFailedLine(QStringLiteral("Birinci"), QString())),
            qPrintable(lines[0]));
        QVERIFY(lines.filter(QStringLiteral("konulu mesaj gönderildi.")).isEmpty());
    }
    // However the drain ended, its attachment files went with it.
    QCOMPARE(filesBelow(o.tempFolder()), QStringList());
}

// What drains of this database left behind when they were killed goes; a drain that still runs
// (its lock file held, here by the test), another database's folder, and whatever a symbolic
// link points to, stay.
void TestMailQueue::leftoversOfKilledDrainsOnly() {
    Fixture o(TestDatabase::Kind::Sqlite);
    QVERIFY(o.dm);
    PickupTransport pickup(o.outboxFolder());
    MailQueue queue(*o.dm, o.console, o.cap, o.plan, o.inputs, pickup, o.work.path());
    QCOMPARE(queue.removeLeftovers(), QStringList());

    const QDir temp(o.tempFolder());
    const QString own = temp.filePath(DatabaseIdentity::read(*o.dm));
    const QString other = temp.filePath(QStringLiteral("0123456789abcdef"));
    QTemporaryDir outside;
    // A killed drain: its lock file is there but nobody holds it.
    QVERIFY(writeFile(own + QStringLiteral("/1234-aa/7-Xy12Ab/1/fatura.pdf"), "gizli"));
    QVERIFY(writeFile(own + QStringLiteral("/1234-aa.kilit"), QByteArray()));
    // Killed between its lock file and its folder, or before the lock file was made.
    QVERIFY(writeFile(own + QStringLiteral("/1235-bb.kilit"), QByteArray()));
    QVERIFY(writeFile(own + QStringLiteral("/1236-cc/8-Zz99Yy/1/beyan.xml"), "gizli"));
    // A drain that still runs.
    OsFileLock live(own + QStringLiteral("/1237-dd.kilit"));
    QVERIFY(live.tryLock());
    QVERIFY(writeFile(own + QStringLiteral("/1237-dd/9-Qq11Ww/1/canli.pdf"), "canli"));
    QVERIFY(writeFile(other + QStringLiteral("/1238-ee/5-Aa00Bb/1/baska.pdf"), "baska"));
    QVERIFY(writeFile(outside.filePath(QStringLiteral("disarida.txt")), "dokunma"));
    QVERIFY(QFile::link(outside.path(), own + QStringLiteral("/1239-ff")));

    QCOMPARE(queue.removeLeftovers(), QStringList());

    QCOMPARE(filesBelow(own), (QStringList{"1237-dd.kilit", "1237-dd/9-Qq11Ww/1/canli.pdf"}));
    QCOMPARE(filesBelow(other), QStringList{"1238-ee/5-Aa00Bb/1/baska.pdf"});
    QCOMPARE(filesBelow(outside.path()), QStringList{"disarida.txt"});

    // Once that drain has ended too, nothing of this database is left.
    live.unlock();
    QCOMPARE(queue.removeLeftovers(), QStringList());
    QVERIFY(!QFileInfo::exists(own));
    QCOMPARE(filesBelow(other), QStringList{"1238-ee/5-Aa00Bb/1/baska.pdf"});
}

void TestMailQueue::attachmentBytesAsStored() {
    QFETCH(QString, db);
    QFETCH(QString, pattern);
    QFETCH(QByteArray, content);
    QFETCH(bool, empty);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Fixture o(kind);
    QVERIFY(o.dm);
    SmtpPeer peer;
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    o.inputs.port = QString::number(peer.port());

    // The program that fills the queue: its column types and its way of storing.
    if (kind == TestDatabase::Kind::Postgres && pattern == QLatin1String("bytea"))
        o.dm->exec(
            QStringLiteral("ALTER TABLE EPOSTAQUE ALTER COLUMN EKI2 TYPE bytea USING "
                           "convert_to(EKI2, 'UTF8')"));
    QString value = QStringLiteral("?");
    QVariant bound = QVariant(content);
    if (empty)
        bound = QVariant(QMetaType::fromType<QString>());
    else if (pattern == QLatin1String("text"))
        bound = QString::fromUtf8(content);
    else if (pattern == QLatin1String("text-bayt"))
        value = QStringLiteral("CAST(? AS TEXT)");
    o.dm->exec(QStringLiteral("INSERT INTO EPOSTAQUE (KIMEGIDECEK,KONU,MESAJ,EKI2ADI,EKI2) "
                              "VALUES ('a@ornek.com','Ekli','Gövde','belge.bin',%1)")
                   .arg(value),
               {bound});
    if (pattern == QLatin1String("text-bayt"))
        QCOMPARE(SqlValue::text(o.dm->readAll(QStringLiteral("SELECT typeof(EKI2) FROM EPOSTAQUE"))
                                    .first()
                                    .value(0)),
                 QStringLiteral("text"));

    SmtpTransport smtp{MailConfig()};
    o.drain(smtp);
    const QList<SmtpPeer::Received> received = peer.received();
    QCOMPARE(received.size(), 1);
    QCOMPARE(attachmentFileNames(received[0].parsed), QStringList{"belge.bin"});
    QCOMPARE(received[0].parsed.attachments[0].data, empty ? QByteArray("") : content);
    QVERIFY(remainingSubjects(*o.dm).isEmpty());
    QVERIFY(o.tempFiles().isEmpty());
}

// SQL Server is not at hand, so what its dialect asks for is pinned: the server hands over the
// bytes a column holds before any driver converts them (wide text as its UTF-16LE code units,
// single-byte text as its code-page bytes, binary as it is), and the drain's statement asks for
// them by the types the catalog reports.
void TestMailQueue::sqlServerReadsStoredBytes_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expression");
    QTest::newRow("ntext") << "ntext"
                           << "CAST(CAST(EKI1 AS nvarchar(max)) AS varbinary(max))";
    QTest::newRow("nvarchar") << "nvarchar"
                              << "CAST(CAST(EKI1 AS nvarchar(max)) AS varbinary(max))";
    QTest::newRow("nchar") << "nchar"
                           << "CAST(CAST(EKI1 AS nvarchar(max)) AS varbinary(max))";
    QTest::newRow("text") << "text"
                          << "CAST(CAST(EKI1 AS varchar(max)) AS varbinary(max))";
    QTest::newRow("varchar") << "varchar"
                             << "CAST(CAST(EKI1 AS varchar(max)) AS varbinary(max))";
    QTest::newRow("image") << "image"
                           << "CAST(EKI1 AS varbinary(max))";
    QTest::newRow("varbinary") << "varbinary"
                               << "";
}

void TestMailQueue::sqlServerReadsStoredBytes() {
    QFETCH(QString, type);
    QFETCH(QString, expression);
    const MsSqlDialect d;
    QCOMPARE(d.storedBytesExpression(QStringLiteral("EKI1"), type), expression);
    // The same by the type's name in capitals, as some catalogs write it.
    QCOMPARE(d.storedBytesExpression(QStringLiteral("EKI1"), type.toUpper()), expression);

    // The whole statement, against a catalog that reports EKI1 of this type and the others as
    // the customs program declares them.
    auto catalog = [&](const QString& sql, const QVariantList&) {
        StatementCollector::Answer y;
        if (sql != d.columnTypesQuery(QStringLiteral("EPOSTAQUE"))) return y;
        const QList<QPair<QString, QString>> columns{
            {"EPOSTAQUEID", "int"}, {"DOSYAID", "int"},          {"KIMEGIDECEK", "varchar"},
            {"KONUTURU", "int"},    {"KONU", "varchar"},         {"MESAJ", "varchar"},
            {"EKI1", type},          {"EKI1ADI", "varchar"},      {"EKI2", "ntext"},
            {"EKI2ADI", "varchar"}, {"EKLEMEZAMANI", "datetime"}};
        for (const auto& [name, t] : columns)
            y.rows << StatementCollector::row({{"name", name}, {"type", t}});
        return y;
    };
    StatementCollector collector(catalog);
    TDM1 dm;
    DatabaseConfig cfg;
    cfg.driver = QStringLiteral("mssql");
    QVERIFY(dm.connectToCollector(cfg, collector));
    const QString attachment1 =
        expression.isEmpty() ? QStringLiteral("EKI1") : expression + QStringLiteral(" AS EKI1");
    QCOMPARE(MailQueue::queueStatement(dm),
             QStringLiteral("SELECT EPOSTAQUEID, DOSYAID, KIMEGIDECEK, KONU, MESAJ, EKLEMEZAMANI, "
                            "EKI1ADI, ") +
                 attachment1 +
                 QStringLiteral(", EKI2ADI, CAST(CAST(EKI2 AS nvarchar(max)) AS varbinary(max)) "
                                "AS EKI2 FROM EPOSTAQUE"));
    QCOMPARE(collector.statements().first().sql,
             QStringLiteral("SELECT c.name, TYPE_NAME(c.system_type_id) FROM sys.columns c WHERE "
                            "c.object_id = OBJECT_ID('EPOSTAQUE') ORDER BY c.column_id"));
}

QTEST_GUILESS_MAIN(TestMailQueue)
#include "test_mail_queue.moc"
