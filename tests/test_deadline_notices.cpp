// Deadline notices end to end: open temporary declarations, the plan and the log, the balance
// list, the notice mail through a real SMTP server on loopback or the pickup folder.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "console/Console.h"
#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "declaration/WatchedDeclaration.h"
#include "helpers/Clock.h"
#include "helpers/RegionalFormat.h"
#include "mail/NoticeMail.h"
#include "mail/PickupTransport.h"
#include "mail/RecordSettingsInput.h"
#include "mail/SmtpTransport.h"
#include "report/Cp1254.h"
#include "rules/CheckParts.h"
#include "support/SmtpPeer.h"
#include "support/TestDatabase.h"

namespace {

// Registration number of declaration 10. Tests find its mail by the attachment name, which is this
// number plus ".html", and find its console line by the same number.
const QString kIthalatNo = QStringLiteral("26340100IM000010");
// Registration number of declaration 11, the one whose end falls on the clock's own day. Its mail
// is found the same way, by number plus ".html".
const QString kIhracatNo = QStringLiteral("26340100EX000011");

// Builds a local date and time. Hour and minute default to 0, so fixture ends fall at midnight and
// a day count comes out whole: an end seven days on counts as exactly 7.
QDateTime at(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Three declarations that the plan makes due on 10 March 2026: an import in 7 days, an export
// today, and an import whose extended end passed 3 days ago; beside them records the scan must
// pass over (not a temporary regime, no declaration file, not open).
void fixture(const TDM1& dm) {
    // Address 2's contact is user 2's mail address in other letter case. The tests expect one copy
    // for declaration 11, so recipients are compared without case and the first spelling found is
    // kept. No ADRES row has id 9, so for each declaration only the customer side resolves.
    dm.exec(QStringLiteral(
                "INSERT INTO ADRES (ADRESID, ADI, ILGILIEPOSTA) VALUES (1, ?, ?), (2, ?, ?)"),
            {QStringLiteral("Anadolu Tekstil A.Ş."), QStringLiteral("musteri@anadolu.com.tr"),
             QStringLiteral("Ege Makina Ltd."), QStringLiteral("YONETICI@Ornek.com.tr")});
    // Declarations name these users by id as creator and registrant. User 3 has an empty address
    // and is only the registrant of declaration 11, which its plan row does not send to.
    dm.exec(QStringLiteral(
        "INSERT INTO KULLANICI (KULLANICIID, LOGONADI, EPOSTA) VALUES "
        "(1, 'AHMET', 'ahmet@ornek.com.tr'), (2, 'YONETICI', 'yonetici@ornek.com.tr'), "
        "(3, 'MEHMET', '')"));
    // Turns on the notice switch. The other-workstation test turns it off mid-scan to show that
    // the switch is read again before each send.
    dm.exec(QStringLiteral("UPDATE SABITLER SET GECICIMAILGONDERIMACIK = 1"));
    // Plan rows are (kind, days left, message type, creator, registrant, administrator, customer).
    // The 7-day row goes to creator and registrant, the 0-day row to administrator and customer,
    // and the -3-day row to creator, administrator and customer.
    dm.exec(QStringLiteral(
        "INSERT INTO MESAJPLAN (KONUTURU, KACGUNKALA, MESAJTIPI, DOSYAYIOLUSTURANAGONDER, "
        "DOSYAYITESCILEDENEGONDER, YONETICIYEGONDER, MUSTERIYEGONDER) VALUES "
        "(0, 7, 1, 1, 1, 0, 0), (0, 0, 1, 0, 0, 1, 1), (0, -3, 1, 1, 0, 1, 1)"));
    // Bound values are, in order: id, file no, receiver address, sender address, registration no,
    // registration time, regime, creator, registrant. None is cancelled. For an import the
    // customer is the receiver and for an export the sender, as the mail bodies show.
    const QString insertFile = QStringLiteral(
        "INSERT INTO DOSYALAR (DOSYAID, DOSYAYIL, DOSYANO, ALICIADRESID, GONDERICIADRESID, "
        "TESCILNO, "
        "TESCILTARIHI, REJIMKODU, GONDERILENGUMRUKKODU, BEYANNAMEOLUSTURAN, BEYANNAMETESCILALAN, "
        "BEYANNAMEIPTAL) VALUES (?, 2026, ?, ?, ?, ?, ?, ?, '340100', ?, ?, 0)");
    // Declaration 10: regime 5300, announced as a temporary import, with creator and registrant
    // both user 1, so its 7-day notice has a single recipient.
    dm.exec(insertFile, {10, 10, 1, 9, kIthalatNo, at(2026, 1, 5), QStringLiteral("5300"), 1, 1});
    // Declaration 11: regime 2100, announced as a temporary export. It is registered at 14:30, and
    // the pickup test expects that time in the body.
    dm.exec(insertFile,
            {11, 11, 9, 2, kIhracatNo, at(2026, 1, 6, 14, 30), QStringLiteral("2100"), 1, 3});
    // Declaration 12 has no registration number or time. Its report is named from year and file
    // no, zero-padded to six digits: year 2026 and no 42 give "2026_000042.html". The body prints
    // both fields blank.
    dm.exec(insertFile, {12, 42, 1, 9, QString(), QVariant(), QStringLiteral("5300"), 1, 2});
    // Declaration 13 has regime 4000, which the scan passes over, so its due temporary row sends
    // nothing.
    dm.exec(insertFile, {13, 13, 1, 9, QStringLiteral("26340100IM000013"), at(2026, 1, 7),
                    QStringLiteral("4000"), 1, 1});
    // Temporary rows are (id, declaration, end, extended end, closed mark). Only rows with the
    // mark 0 count as open.
    const QString temporary = QStringLiteral(
        "INSERT INTO GECICI (GECICIID, DOSYAID, SUREBITISTARIHI, EKSUREBITISTARIHI, KAPATILDI) "
        "VALUES (?, ?, ?, ?, ?)");
    // Ends seven days after the clock's day, which matches the 7-day plan row.
    dm.exec(temporary, {1, 10, at(2026, 3, 17), QVariant(), 0});
    // Ends on the clock's day, so 0 days are left, which matches the 0-day plan row.
    dm.exec(temporary, {2, 11, at(2026, 3, 10), QVariant(), 0});
    // The extended end is three days before the clock and is used instead of the later original
    // end, giving -3 and the overdue row.
    dm.exec(temporary, {3, 12, at(2026, 3, 20), at(2026, 3, 7), 0});  // the extension ends earlier
    dm.exec(temporary, {4, 13, at(2026, 3, 10), QVariant(), 0});      // regime 40: no notice
    dm.exec(temporary, {5, 99, at(2026, 3, 10), QVariant(), 0});      // no declaration file
    // A second temporary row for declaration 10. Because its mark is NULL and not 0, declaration
    // 10 is still announced only once.
    dm.exec(temporary,
            {6, 10, at(2026, 3, 10), QVariant(), QVariant()});  // closed mark NULL: not open
    // The only item in the fixture, on declaration 10. The pickup test looks for its description,
    // Windows-1254 encoded, in the attached balance list.
    dm.exec(
        QStringLiteral(
            "INSERT INTO KALEMLER (KALEMID, DOSYAID, KALEMSIRANO, GTIP, TICARITANIMI, NETAGIRLIK, "
            "FATURATUTARI, FATURADK, MIKTAR31, OLCUBIRIMI31, MENSEIULKEKODU) VALUES "
            "(100, 10, 1, '520512', ?, 100, 1000, 'USD', 50, 'KGM', 'TR')"),
        {QStringLiteral("PAMUK İPLİĞİ")});
}

// Each test builds one of these: a fresh database with the fixture and mail settings. The test
// then chooses a transport with useSmtp or usePickup, both of which call wire.
struct Harness {
    // The default clock stands at 10:00 on the day declarations 11 and 13 end. The pickup body
    // ends with this time.
    explicit Harness(TestDatabase::Kind kind, const QDateTime& now = at(2026, 3, 10, 10, 0))
        : db(kind), clock(now), console(clock) {
        // The opened data module is owned here. The fixture, the log reader and the notifier all
        // run on it.
        dm = db.open();
        QVERIFY(dm);
        fixture(*dm);
        // The account name is also the SMTP envelope sender that the first test checks.
        settings.msj_ePostaHesapAdi = QStringLiteral("bildirim@ornek.com.tr");
        settings.msj_ePostaSunucuAdi = QStringLiteral("127.0.0.1");
        settings.msj_ePostaAcik = true;
    }

    // The port is kept in the settings record. The failed-send test changes it later without
    // rewiring and the next scan uses the new port, so settings are read at send time.
    void useSmtp(quint16 port) {
        settings.msj_ePostaSunucuPort = port;
        transport = std::make_unique<SmtpTransport>(MailConfig());
        wire();
    }
    // Every notice becomes an .eml file in the work folder's outbox, which pickupFiles and
    // pickupMails read back.
    void usePickup() {
        transport = std::make_unique<PickupTransport>(work.filePath(QStringLiteral("outbox")));
        wire();
    }
    // Must be called again whenever the transport is replaced. The notifier holds references to
    // the transport, the input and the data module, and replacing the unique_ptr destroys the old
    // transport.
    void wire() {
        input = std::make_unique<RecordSettingsInput>(settings);
        notifier =
            std::make_unique<CheckParts>(*dm, console, settings, *input, *transport, clock, work.path());
    }

    // Keeps only the text after the first "> " of each console line. A line without it gives
    // indexOf -1, so mid(1) drops just its first character.
    QStringList lines() const {
        QStringList out;
        for (const auto& s : console.lines())
            out << s.text.mid(s.text.indexOf(QStringLiteral("> ")) + 2);
        return out;
    }
    // Rows come back in insertion order. Each is turned into integer, integer, integer, text, so
    // it compares directly with the QVariant lists in the tests; KIMEGITTI is the comma-joined
    // recipient list.
    QList<QList<QVariant>> log() const {
        QList<QList<QVariant>> rows;
        for (const QSqlRecord& r :
             dm->readAll(QStringLiteral("SELECT DOSYAID, KONUTURU, KACGUNKALA, KIMEGITTI FROM "
                                        "GIDENMESAJLOG ORDER BY GIDENMESAJLOGID")))
            rows.append({SqlValue::integer(r.value(0)), SqlValue::integer(r.value(1)),
                         SqlValue::integer(r.value(2)), SqlValue::text(r.value(3))});
        return rows;
    }
    // Sorted by name, so counts and orders across repeated scans are stable.
    QStringList pickupFiles() const {
        return QDir(work.filePath(QStringLiteral("outbox")))
            .entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    }
    // A file that cannot be opened or parsed is skipped, so comparisons count parsed mails only.
    QList<ParsedMail> pickupMails() const {
        QList<ParsedMail> out;
        for (const QString& f : pickupFiles()) {
            QFile file(QDir(work.filePath(QStringLiteral("outbox"))).filePath(f));
            if (!file.open(QIODevice::ReadOnly)) continue;
            ParsedMail m;
            QString error;
            if (ParsedMail::parse(file.readAll(), m, error)) out << m;
        }
        return out;
    }

    // Declaration order matters. The console is built from the clock, so the clock must come
    // first. Members are destroyed in reverse, so the notifier goes before the input, transport
    // and data module it refers to.
    TestDatabase db;
    QTemporaryDir work;
    FixedClock clock;
    Console console;
    std::unique_ptr<TDM1> dm;
    SettingsRecord settings;
    std::unique_ptr<MailTransport> transport;
    std::unique_ptr<RecordSettingsInput> input;
    std::unique_ptr<CheckParts> notifier;
};

// The mail that carries the report of one declaration, by its attachment's name.
const SmtpPeer::Received* byAttachment(const QList<SmtpPeer::Received>& mails,
                                       const QString& name) {
    // Returns the first mail that has any attachment with that name, or null. The pointer is into
    // the caller's list and is valid only while that list lives.
    for (const auto& m : mails)
        for (const auto& a : m.parsed.attachments)
            if (a.filename == name) return &m;
    return nullptr;
}

// Bodies use CRLF. The final CRLF leaves an empty last piece, which is dropped so expected lists
// end at the last real line.
QStringList bodyLines(const ParsedMail& m) {
    QStringList l = QString::fromUtf8(m.body).split(QStringLiteral("\r\n"));
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
}

// Hands each mail to the pickup folder; before the first one it lets a second data module on the
// same database run a statement, as another workstation would while this one's scan is running.
class OtherWorkstationTransport : public MailTransport {
public:
    // Takes ownership of the second data module, which is a separate connection to the same
    // database.
    OtherWorkstationTransport(const QString& folder, std::unique_ptr<TDM1> other, QString sql)
        : pickup_(folder), other_(std::move(other)), sql_(std::move(sql)) {}
    // Runs the other workstation's statement once, before the first delivery, and binds the
    // current time only when the statement has a placeholder. Clearing it keeps later sends from
    // running it again; every mail still goes to the pickup folder.
    DeliveryResult send(const SmtpSettings& smtp, const OutgoingMail& mail) override {
        if (!sql_.isEmpty()) {
            other_->exec(sql_, sql_.contains(QLatin1Char('?'))
                                   ? QVariantList{QDateTime::currentDateTime()}
                                   : QVariantList());
            sql_.clear();
        }
        return pickup_.send(smtp, mail);
    }

private:
    // Delivery itself is delegated to an ordinary pickup transport on the given folder.
    PickupTransport pickup_;
    std::unique_ptr<TDM1> other_;
    QString sql_;
};

}  // namespace

// Tests that take a db column run once per backend. Those without one use SQLite alone.
class DeadlineNoticesTest : public QObject {
    Q_OBJECT

private slots:
    // Date and time text in bodies and console lines depends on this regional format, such as a
    // day written without a leading zero.
    void initTestCase() { RegionalFormat::instance().configure(QStringLiteral("tr_TR")); }

    void eachPlannedNoticeGoesOnce_data() { addDatabaseRows(); }
    void eachPlannedNoticeGoesOnce() {
        QFETCH(QString, db);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        // A real SMTP server on loopback. The test fails at once if it could not start listening.
        SmtpPeer peer;
        QVERIFY2(peer.ok(), qPrintable(peer.error()));
        Harness h(TestDatabase::kindFromName(db));
        h.useSmtp(peer.port());

        h.notifier->scan.BeyannameKontrolEtMesajGonder();
        auto mails = peer.received();
        // Three, not more: the regime-4000 declaration, the row without a declaration file and the
        // row with a NULL closed mark are passed over.
        QCOMPARE(mails.size(), 3);

        const auto* seven = byAttachment(mails, kIthalatNo + QStringLiteral(".html"));
        const auto* today = byAttachment(mails, kIhracatNo + QStringLiteral(".html"));
        const auto* overdue = byAttachment(mails, QStringLiteral("2026_000042.html"));
        QVERIFY(seven && today && overdue);
        // Creator and registrant are the same user: one address.
        QCOMPARE(seven->rcptTos, QStringList{QStringLiteral("ahmet@ornek.com.tr")});
        // The customer's contact is the administrator's address in other letters: listed once,
        // as it was found first.
        QCOMPARE(today->rcptTos, QStringList{QStringLiteral("yonetici@ornek.com.tr")});
        // One mail with three envelope recipients, in the order creator, administrator, customer.
        QCOMPARE(overdue->rcptTos, (QStringList{QStringLiteral("ahmet@ornek.com.tr"),
                                                QStringLiteral("yonetici@ornek.com.tr"),
                                                QStringLiteral("musteri@anadolu.com.tr")}));
        QCOMPARE(today->parsed.header(QStringLiteral("Subject")),
                 QStringLiteral("Tarvo Uyarı Mesajı: GEÇİCİ İHRACAT"));
        QCOMPARE(seven->parsed.header(QStringLiteral("Subject")),
                 QStringLiteral("Tarvo Uyarı Mesajı: GEÇİCİ İTHALAT"));
        QCOMPARE(seven->mailFrom, QStringLiteral("bildirim@ornek.com.tr"));

        // One log row per notice, keyed by declaration, kind and days left. Recipients are joined
        // by commas without spaces.
        QCOMPARE(h.log(),
                 (QList<QList<QVariant>>{
                     {10, 0, 7, QStringLiteral("ahmet@ornek.com.tr")},
                     {11, 0, 0, QStringLiteral("yonetici@ornek.com.tr")},
                     {12, 0, -3,
                      QStringLiteral(
                          "ahmet@ornek.com.tr,yonetici@ornek.com.tr,musteri@anadolu.com.tr")}}));
        // Each notice is announced on the console with its registration number and regime name.
        QVERIFY(
            h.lines().contains(kIthalatNo + QStringLiteral(" tescil nolu GEÇİCİ İTHALAT için")));
        QVERIFY(h.lines().contains(
            QStringLiteral("ahmet@ornek.com.tr adres(ler)ine uyarı mesajı gönderildi.")));
        // A declaration without registration number is announced all the same.
        QVERIFY(h.lines().contains(QStringLiteral(" tescil nolu GEÇİCİ İTHALAT için")));

        // The next checks, the same day and the day after, send nothing new: the log remembers
        // these day counts, and tomorrow's counts are not planned.
        h.notifier->scan.BeyannameKontrolEtMesajGonder();
        // One day later the counts become 6, -1 and -4, which no plan row names, so nothing new is
        // sent.
        h.clock.addSecs(24 * 3600);
        h.notifier->scan.BeyannameKontrolEtMesajGonder();
        // Still three: the same-day rescan was blocked by the log rows of the first scan.
        QCOMPARE(peer.received().size(), 3);
        QCOMPARE(h.log().size(), 3);
        // The report files are gone from the work folder.
        QVERIFY(QDir(h.work.filePath(QStringLiteral("tempmail"))).entryList(QDir::Files).isEmpty());
    }

    void noticeThroughPickupFolderCarriesBodyAndReport_data() { addDatabaseRows(); }
    // The same scan through the pickup folder, so the stored mail can be parsed and its body and
    // attachment checked byte for byte.
    void noticeThroughPickupFolderCarriesBodyAndReport() {
        QFETCH(QString, db);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        Harness h(TestDatabase::kindFromName(db));
        h.usePickup();
        h.notifier->scan.BeyannameKontrolEtMesajGonder();
        const QList<ParsedMail> mails = h.pickupMails();
        QCOMPARE(mails.size(), 3);

        QMap<QString, ParsedMail> byFile;
        for (const ParsedMail& m : mails) {
            QCOMPARE(m.attachments.size(), 1);
            // Each mail carries exactly one attachment, sent as octet-stream, and a UTF-8 body.
            QCOMPARE(m.attachments.first().contentType, QStringLiteral("application/octet-stream"));
            QCOMPARE(m.bodyCharset.toLower(), QStringLiteral("utf-8"));
            byFile.insert(m.attachments.first().filename, m);
        }
        // The export's body: 0 days give "0 gün kaldı". The registration time keeps its seconds,
        // and the last line is the clock's time when the notice was made.
        QCOMPARE(
            bodyLines(byFile.value(kIhracatNo + QStringLiteral(".html"))),
            (QStringList{
                QStringLiteral("Tarvo Uyarı Mesajı"), QString(),
                QStringLiteral("Ege Makina Ltd. Firmasina ait 26340100EX000011 nolu ve 6.01.2026 "
                               "14:30:00 tarihli "
                               "GEÇİCİ İHRACAT beyannamesi henüz kapatılmamıştır."),
                QStringLiteral("Beyannamenin kapatılması için süre sonu 10.03.2026 tarihidir."),
                QStringLiteral("Sürenin dolmasına 0 gün kaldı."),
                QStringLiteral("Bakiye listesi raporu mesaj ekindeki dosyada yer almaktadır."),
                QString(), QStringLiteral("İyi çalışmalar."), QString(),
                QStringLiteral(
                    "Bu mesaj ZorirEderer uygulaması tarafindan otomatik olarak gönderilmiştir."),
                QStringLiteral("10.03.2026 10:00:00")}));
        // The overdue declaration has no registration number or time, so both blanks leave double
        // spaces around "nolu" and "tarihli".
        const QStringList overdue = bodyLines(byFile.value(QStringLiteral("2026_000042.html")));
        QCOMPARE(
            overdue.value(2),
            QStringLiteral("Anadolu Tekstil A.Ş. Firmasina ait  nolu ve  tarihli GEÇİCİ İTHALAT "
                           "beyannamesi henüz kapatılmamıştır."));
        // The extended end counts even though it lies before the original end.
        QCOMPARE(overdue.value(3),
                 QStringLiteral("Beyannamenin kapatılması için süre sonu 7.03.2026 tarihidir."));
        // A negative count switches to the "passed" sentence and prints its size, 3, not -3.
        QCOMPARE(overdue.value(4), QStringLiteral("Kapatma süresi 3 gün geçmiştir."));

        // The attached balance list is the Windows-1254 document of the declaration.
        const QByteArray report =
            byFile.value(kIthalatNo + QStringLiteral(".html")).attachments.first().data;
        // The report uses CRLF line endings from its first line to its last.
        QVERIFY(report.startsWith("<html>\r\n<head>\r\n"));
        QVERIFY(report.endsWith("</html>\r\n"));
        QVERIFY(report.contains(
            Cp1254::encode(QStringLiteral("GEÇİCİ İTHALAT BEYANNAMESİ BAKİYE LİSTESİ"))));
        QVERIFY(report.contains(Cp1254::encode(QStringLiteral("PAMUK İPLİĞİ"))));
        // Checks that the report was re-encoded and not written as UTF-8.
        QVERIFY(!report.contains("\xC4\xB0"));  // no UTF-8 İ
    }

    void otherLogRowsDoNotBlock_data() { addDatabaseRows(); }
    // A log row blocks a notice only when declaration, kind and day count all match.
    void otherLogRowsDoNotBlock() {
        QFETCH(QString, db);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        Harness h(TestDatabase::kindFromName(db));
        h.usePickup();
        // Another day count of the same declaration, and a queued mail about it: neither blocks
        // its seven-day notice. The export's own 0-day row does block it.
        h.notifier->plan.MesajGittiKaydet(10, 0, 6, QStringLiteral("x@y.z"), QStringLiteral("k"),
                                          QStringLiteral("m"), QString());
        // Kind 1 and 0 days for declaration 10: a different kind, so the 7-day notice still goes.
        h.notifier->plan.MesajGittiKaydet(10, 1, 0, QStringLiteral("x@y.z"), QStringLiteral("k"),
                                          QStringLiteral("m"), QString());
        // The exact key of the export's due notice (declaration 11, kind 0, 0 days), so it is not
        // sent again.
        h.notifier->plan.MesajGittiKaydet(11, 0, 0, QStringLiteral("x@y.z"), QStringLiteral("k"),
                                          QStringLiteral("m"), QString());
        // Only declarations 10 and 12 are due and unlogged in this scan.
        h.notifier->scan.BeyannameKontrolEtMesajGonder();
        QStringList names;
        for (const ParsedMail& m : h.pickupMails()) names << m.attachments.value(0).filename;
        names.sort();
        // The names are sorted before comparing, so the order the scan sends in does not matter.
        QCOMPARE(names, (QStringList{QStringLiteral("2026_000042.html"),
                                     kIthalatNo + QStringLiteral(".html")}));
    }

    void failedSendIsRetriedAtTheNextCheck_data() { addDatabaseRows(); }
    // A closed port makes the first connection fail. The test then checks that the next scan
    // retries every notice.
    void failedSendIsRetriedAtTheNextCheck() {
        QFETCH(QString, db);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        Harness h(TestDatabase::kindFromName(db));
        // Nothing listens: the first send fails, the check sends nothing more and says so on
        // one red line that names the server; nothing is logged.
        const quint16 closed = SmtpPeer::closedPort();
        // No server listens on this port, so the first connection attempt fails.
        h.useSmtp(closed);
        h.settings.msj_ePostaAcik = true;
        // A check runs the scan and then the queue. After the server fails, nothing else in that
        // check is attempted.
        h.notifier->check.run();
        QVERIFY(h.log().isEmpty());
        const QStringList red = h.lines().filter(QStringLiteral("HATA: "));
        QCOMPARE(red.size(), 1);
        QVERIFY2(red.first().startsWith(
                     QStringLiteral("HATA: ePosta sunucusu (127.0.0.1:%1) kullanılamıyor; bu "
                                    "kontrolde başka ePosta gönderilmeyecek: SMTP sunucusuna "
                                    "bağlanılamadı: ")
                         .arg(closed)),
                 qPrintable(red.first()));
        // Only the attempt that failed is counted as unsent. The two notices that were never tried
        // do not count.
        QCOMPARE(h.notifier->check.unsentCount(), 1);
        QCOMPARE(h.lines().last(), QStringLiteral("İşlemler tamamlandı."));
        // The temporary report files are removed even when sending fails.
        QVERIFY(QDir(h.work.filePath(QStringLiteral("tempmail"))).entryList(QDir::Files).isEmpty());

        // The server is back: the next check sends all three.
        SmtpPeer peer;
        QVERIFY2(peer.ok(), qPrintable(peer.error()));
        // Only the setting changes; the same notifier and transport pick up the new port.
        h.settings.msj_ePostaSunucuPort = peer.port();
        // Nothing was logged, so all three notices are still due.
        h.notifier->scan.BeyannameKontrolEtMesajGonder();
        QCOMPARE(peer.received().size(), 3);
        QCOMPARE(h.log().size(), 3);
    }

    // SQLite only. The server refuses one address with a 550 reply and accepts the rest.
    void refusedRecipientMissesOnlyItsCopy() {
        SmtpPeer::Options o;
        o.refuseRcpt << QStringLiteral("ahmet@ornek.com.tr");
        SmtpPeer peer(o);
        QVERIFY2(peer.ok(), qPrintable(peer.error()));
        Harness h(TestDatabase::Kind::Sqlite);
        h.useSmtp(peer.port());
        h.notifier->scan.BeyannameKontrolEtMesajGonder();
        // The import's notice goes to the refused address alone: it fails and stays unlogged.
        // The overdue one goes to the two others; the export's to the administrator.
        const auto mails = peer.received();
        // Two mails: the import notice, whose only recipient is refused, is never delivered.
        QCOMPARE(mails.size(), 2);
        const auto* overdue = byAttachment(mails, QStringLiteral("2026_000042.html"));
        QVERIFY(overdue);
        QCOMPARE(overdue->rcptTos, (QStringList{QStringLiteral("yonetici@ornek.com.tr"),
                                                QStringLiteral("musteri@anadolu.com.tr")}));
        // The log row keeps the recipients as planned; its text says who was refused and why.
        const QString all =
            QStringLiteral("ahmet@ornek.com.tr,yonetici@ornek.com.tr,musteri@anadolu.com.tr");
        // Declaration 10 is not logged, so it will be tried again. Declaration 12's row lists all
        // three planned recipients even though only two got it.
        QCOMPARE(h.log(),
                 (QList<QList<QVariant>>{{11, 0, 0, QStringLiteral("yonetici@ornek.com.tr")},
                                         {12, 0, -3, all}}));
        const QString note =
            SqlValue::text(h.dm->readAll(QStringLiteral("SELECT MESAJ FROM GIDENMESAJLOG WHERE "
                                                        "DOSYAID = 12"))
                               .first()
                               .value(0));
        // The refused list follows two bare carriage returns, not a CRLF, and carries the server's
        // reply text.
        QVERIFY2(note.endsWith(QStringLiteral("\r\rReddedilen alıcılar: ahmet@ornek.com.tr: 550 "
                                              "5.1.1 <ahmet@ornek.com.tr>: Recipient address "
                                              "rejected: User unknown")),
                 qPrintable(note));
        QVERIFY(note.startsWith(QStringLiteral("Tarvo Uyarı Mesajı\r\n")));

        const QStringList lines = h.lines();
        QVERIFY(
            lines.contains(QStringLiteral("yonetici@ornek.com.tr,musteri@anadolu.com.tr "
                                          "adres(ler)ine uyarı mesajı gönderildi.")));
        // Two red lines. The partial copy of declaration 12 shows empty parentheses because it has
        // no registration number; the full failure of declaration 10 shows its number.
        const QStringList red = lines.filter(QStringLiteral("HATA: ("));
        QCOMPARE(red.size(), 2);
        QVERIFY2(red.contains(QStringLiteral("HATA: () uyarı mesajı bu adrese gönderilemedi: "
                                             "ahmet@ornek.com.tr: 550 5.1.1 "
                                             "<ahmet@ornek.com.tr>: Recipient address rejected: "
                                             "User unknown")),
                 qPrintable(red.join(u'\n')));
        QVERIFY2(red.contains(QStringLiteral("HATA: (") + kIthalatNo +
                              QStringLiteral(") Alıcı reddedildi: 550 5.1.1 <ahmet@ornek.com.tr>: "
                                             "Recipient address rejected: User unknown")),
                 qPrintable(red.join(u'\n')));
    }

    void logWriteFailureIsReportedAndSentAgain_data() { addDatabaseRows(); }
    // Mails go out, but each log insert is rejected by a trigger.
    void logWriteFailureIsReportedAndSentAgain() {
        QFETCH(QString, db);
        const auto kind = TestDatabase::kindFromName(db);
        ZR_REQUIRE_DB(kind);
        Harness h(kind);
        h.usePickup();
        // The log can be read but not written.
        if (kind == TestDatabase::Kind::Sqlite) {
            h.dm->exec(
                QStringLiteral("CREATE TRIGGER logkilit BEFORE INSERT ON GIDENMESAJLOG "
                               "BEGIN SELECT RAISE(ABORT, 'gunluk kilitli'); END"));
        } else {
            h.dm->exec(
                QStringLiteral("CREATE FUNCTION logkilit() RETURNS trigger AS $$ BEGIN "
                               "RAISE EXCEPTION 'gunluk kilitli'; END $$ LANGUAGE plpgsql"));
            h.dm->exec(
                QStringLiteral("CREATE TRIGGER logkilit BEFORE INSERT ON GIDENMESAJLOG "
                               "FOR EACH ROW EXECUTE FUNCTION logkilit()"));
        }
        h.notifier->scan.BeyannameKontrolEtMesajGonder();
        // All three are delivered even though logging fails.
        QCOMPARE(h.pickupFiles().size(), 3);
        QVERIFY(h.log().isEmpty());
        const QStringList red = h.lines().filter(QStringLiteral("HATA: ("));
        // One red line per failed log write, carrying the trigger's message.
        QCOMPARE(red.size(), 3);
        QVERIFY(red.first().contains(QStringLiteral("gunluk kilitli")));
        // Unlogged, so the next check sends them again.
        h.notifier->scan.BeyannameKontrolEtMesajGonder();
        // With the log still empty, the second scan delivers all three again: six files in total.
        QCOMPARE(h.pickupFiles().size(), 6);
    }

    // The 7-day row loses both recipient flags, one of them set to NULL, which the result shows
    // counts as off. Declaration 11's administrator and customer addresses are made NULL and
    // empty.
    void noRecipientSendsAndLogsNothing() {
        Harness h(TestDatabase::Kind::Sqlite);
        h.usePickup();
        h.dm->exec(QStringLiteral(
            "UPDATE MESAJPLAN SET DOSYAYIOLUSTURANAGONDER = 0, DOSYAYITESCILEDENEGONDER = NULL "
            "WHERE KACGUNKALA = 7"));
        // The export's recipients have no address at all.
        h.dm->exec(
            QStringLiteral("UPDATE KULLANICI SET EPOSTA = NULL WHERE LOGONADI = 'YONETICI'"));
        h.dm->exec(QStringLiteral("UPDATE ADRES SET ILGILIEPOSTA = '' WHERE ADRESID = 2"));
        h.notifier->scan.BeyannameKontrolEtMesajGonder();
        QStringList names;
        for (const ParsedMail& m : h.pickupMails()) names << m.attachments.value(0).filename;
        // Only the overdue notice has any recipient left. The others produce no mail, no log row
        // and no error line.
        QCOMPARE(names, QStringList{QStringLiteral("2026_000042.html")});
        QCOMPARE(h.log().size(), 1);
        QVERIFY(h.lines().filter(QStringLiteral("HATA")).isEmpty());
        QVERIFY(QDir(h.work.filePath(QStringLiteral("tempmail"))).entryList(QDir::Files).isEmpty());
    }

    void capStopsTheScanAndTheRestWait_data() { addDatabaseRows(); }
    // The hourly cap counts addresses sent within the last hour, as the log records them.
    void capStopsTheScanAndTheRestWait() {
        QFETCH(QString, db);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        // The log's times and the window are both local now: use the real clock here.
        Harness h(TestDatabase::kindFromName(db), QDateTime::currentDateTime());
        // All three due rows now end today at midnight with no extension, so each is at 0 days and
        // only the 0-day plan row applies.
        h.dm->exec(QStringLiteral("UPDATE GECICI SET SUREBITISTARIHI = ?, EKSUREBITISTARIHI = NULL "
                                  "WHERE GECICIID IN (1, 2, 3)"),
                   {QDateTime(QDate::currentDate(), QTime(0, 0))});
        // With the administrator flag off and every customer contact set to one address, each
        // notice has exactly one address.
        h.dm->exec(
            QStringLiteral("UPDATE MESAJPLAN SET YONETICIYEGONDER = 0 WHERE KACGUNKALA = 0"));
        h.dm->exec(QStringLiteral("UPDATE ADRES SET ILGILIEPOSTA = ?"),
                   {QStringLiteral("musteri@anadolu.com.tr")});
        h.usePickup();
        // With a cap of 2, two one-address notices reach it and the third waits.
        h.settings.msj_ePostaSaatlikMailAdet = 2;
        h.notifier->scan.BeyannameKontrolEtMesajGonder();
        // Two one-address notices reach the cap; the third waits.
        QCOMPARE(h.pickupFiles().size(), 2);
        // The warning is printed once, and the scan stops.
        QCOMPARE(
            h.lines()
                .filter(QStringLiteral(
                    "Son bir saat içerisinde belirlenen limitlerin üzerinde mesaj gönderimi var!"))
                .size(),
            1);
        QVERIFY(
            h.lines().contains(QStringLiteral("Son 1 saat içerisinde gönderilen mesaj sayısı: 2")));
        // Raising the cap lets the waiting notice go on the next scan, while the log still blocks
        // the first two.
        h.settings.msj_ePostaSaatlikMailAdet = 80;
        h.notifier->scan.BeyannameKontrolEtMesajGonder();
        QCOMPARE(h.pickupFiles().size(), 3);
        QCOMPARE(h.log().size(), 3);
    }

    // Another workstation changes the switch, the plan or the log while this one's scan sends
    // its first notice (declaration 10): what it did counts before each later send.
    void otherWorkstationDuringTheScan_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("before");     // run on this connection before the scan
        QTest::addColumn<QString>("during");     // run by the other one; "?" is the present time
        QTest::addColumn<QList<int>>("logged");  // DOSYAID of the log rows, in order
        QTest::addColumn<int>("sent");
        // A log row for declaration 11's 0-day notice, sent to another address and stamped with
        // the present time.
        const QString otherLogRow = QStringLiteral(
            "INSERT INTO GIDENMESAJLOG (KONUTURU,KACGUNKALA,MESAJTIPI,DOSYAID,KIMEGITTI,"
            "GONDERIMZAMANI) VALUES (0,0,1,11,'baska@ornek.com.tr',?)");
        // Puts back the -3-day plan row exactly as the fixture has it.
        const QString planRowBack = QStringLiteral(
            "INSERT INTO MESAJPLAN (KONUTURU, KACGUNKALA, MESAJTIPI, DOSYAYIOLUSTURANAGONDER, "
            "DOSYAYITESCILEDENEGONDER, YONETICIYEGONDER, MUSTERIYEGONDER) "
            "VALUES (0, -3, 1, 1, 0, 1, 1)");
        // The same four cases run on each backend.
        for (const QString db : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
            const QByteArray d = db.toLatin1();
            // The other workstation's row is written before this one logs its first mail.
            QTest::newRow(d + " log row of the next notice")
                << db << QString() << otherLogRow << QList<int>{11, 10, 12} << 2;
            // Declaration 11 loses its plan row mid-scan and is not sent.
            QTest::newRow(d + " plan row dropped")
                << db << QString() << QStringLiteral("DELETE FROM MESAJPLAN WHERE KACGUNKALA = 0")
                << QList<int>{10, 12} << 2;
            // After the switch goes off, no later notice is sent. Only declaration 10, already
            // being sent, goes out.
            QTest::newRow(d + " switch turned off")
                << db << QString()
                << QStringLiteral("UPDATE SABITLER SET GECICIMAILGONDERIMACIK = 0")
                << QList<int>{10} << 1;
            // The -3-day row is missing when the scan starts and is added during it. Declaration
            // 12 is still sent, so the plan is read again before each send.
            QTest::newRow(d + " plan row added")
                << db << QStringLiteral("DELETE FROM MESAJPLAN WHERE KACGUNKALA = -3")
                << planRowBack << QList<int>{10, 11, 12} << 3;
        }
    }
    // Checks the log order, the delivered count and that no error line was printed.
    void otherWorkstationDuringTheScan() {
        QFETCH(QString, db);
        QFETCH(QString, before);
        QFETCH(QString, during);
        QFETCH(QList<int>, logged);
        QFETCH(int, sent);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        Harness h(TestDatabase::kindFromName(db));
        if (!before.isEmpty()) h.dm->exec(before);
        // A second connection to the same database. It is opened without loading the fixture
        // again.
        std::unique_ptr<TDM1> other = h.db.connectOnly();
        QVERIFY(other);
        // The transport is replaced, so wire must run again before the scan.
        h.transport = std::make_unique<OtherWorkstationTransport>(
            h.work.filePath(QStringLiteral("outbox")), std::move(other), during);
        h.wire();

        h.notifier->scan.BeyannameKontrolEtMesajGonder();

        QList<int> files;
        // SqlValue::integer values are turned into int to compare with the expected list.
        for (const auto& row : h.log()) files << static_cast<int>(row.at(0).toLongLong());
        QCOMPARE(files, logged);
        QCOMPARE(h.pickupFiles().size(), sent);
        QVERIFY(h.lines().filter(QStringLiteral("HATA")).isEmpty());
    }

    void nullsEverywhereAndNoItems_data() { addDatabaseRows(); }
    // Replaces all temporary rows with one whose declaration has only an id and regime, so nearly
    // every field is NULL.
    void nullsEverywhereAndNoItems() {
        QFETCH(QString, db);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        Harness h(TestDatabase::kindFromName(db));
        h.usePickup();
        h.dm->exec(QStringLiteral("DELETE FROM GECICI"));
        // Year, file no and registration number are NULL, giving the report name "0_000000.html".
        // Creator, registrant and customer are NULL too.
        h.dm->exec(QStringLiteral("INSERT INTO DOSYALAR (DOSYAID, REJIMKODU) VALUES (20, '5300')"));
        // Ends today, so the 0-day row applies. With no customer address, only the administrator's
        // address remains.
        h.dm->exec(QStringLiteral("INSERT INTO GECICI (GECICIID, DOSYAID, SUREBITISTARIHI, "
                                  "KAPATILDI) VALUES (20, 20, ?, 0)"),
                   {at(2026, 3, 10)});
        // Without an end date there is nothing to count: passed over, not announced.
        h.dm->exec(
            QStringLiteral("INSERT INTO GECICI (GECICIID, DOSYAID, KAPATILDI) VALUES (21, 10, 0)"));
        h.notifier->scan.BeyannameKontrolEtMesajGonder();
        const QList<ParsedMail> mails = h.pickupMails();
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails.first().attachments.value(0).filename, QStringLiteral("0_000000.html"));
        QCOMPARE(mails.first().to.size(), 1);
        QCOMPARE(mails.first().to.first().second, QStringLiteral("yonetici@ornek.com.tr"));
        const QByteArray report = mails.first().attachments.value(0).data;
        // No items: the head, the two header rows and the closing lines.
        QCOMPARE(report.count("<tr>"), 2);
        QVERIFY(report.endsWith(
            "</table>\r\n<p class=MsoNormal>&nbsp;</p>\r\n</div>\r\n</body>\r\n</html>\r\n"));
    }

    // SQLite, with the real clock, since the hourly count uses the server's time.
    void checkRunsScanThenQueueOrSaysSendingIsOff() {
        // The hourly count looks at the server's own clock: the check runs today.
        const QDate today = QDate::currentDate();
        Harness h(TestDatabase::Kind::Sqlite, QDateTime::currentDateTime());
        // Moves every end relative to today. Row 1 gets 7 days, rows 2, 4, 5 and 6 end today, and
        // row 3's extension ends three days back; rows 4 to 6 are still skipped.
        h.dm->exec(
            QStringLiteral(
                "UPDATE GECICI SET SUREBITISTARIHI = ?, EKSUREBITISTARIHI = ? WHERE GECICIID = ?"),
            {QDateTime(today.addDays(7), QTime(0, 0)), QVariant(), 1});
        h.dm->exec(
            QStringLiteral("UPDATE GECICI SET SUREBITISTARIHI = ? WHERE GECICIID IN (2, 4, 5, 6)"),
            {QDateTime(today, QTime(0, 0))});
        h.dm->exec(QStringLiteral("UPDATE GECICI SET EKSUREBITISTARIHI = ? WHERE GECICIID = 3"),
                   {QDateTime(today.addDays(-3), QTime(0, 0))});
        h.usePickup();
        // One queued mail, sent after the notices in the same check.
        h.dm->exec(
            QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONU, MESAJ) VALUES (10, "
                           "'a@b.c', 'Kuyruk', 'Merhaba')"));
        h.notifier->check.run();
        QStringList l = h.lines();
        // The check first prints the hourly count, then its progress line.
        QCOMPARE(l.first(), QStringLiteral("Son bir saatte giden mesaj sayısı: 0"));
        QCOMPARE(l.at(1), QStringLiteral("Mail gönderimleri kontrol ediliyor."));
        QCOMPARE(l.last(), QStringLiteral("İşlemler tamamlandı."));
        // The notices come before the queued mail.
        QCOMPARE(l.at(l.size() - 2),
                 QStringLiteral("a@b.c adres(ler)ine (Kuyruk) konulu mesaj gönderildi."));
        // Four files: three notices and the queued mail.
        QCOMPARE(h.pickupFiles().size(), 4);

        // Counted in addresses: 1 + 1 + 3 for the notices, 1 for the queued mail.
        h.console.clear();
        // With sending off, the check prints the count and the off notice, and does nothing else.
        h.settings.msj_ePostaAcik = false;
        h.notifier->check.run();
        QCOMPARE(h.lines(), (QStringList{QStringLiteral("Son bir saatte giden mesaj sayısı: 6"),
                                         QStringLiteral("ePosta gönderimi kapalı!")}));
    }

    // Days left are the whole-day difference cut toward zero.
    void daysLeftAreCutTowardZero_data() {
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<int>("days");
        QTest::newRow("today") << at(2026, 3, 10) << 0;
        QTest::newRow("tomorrow") << at(2026, 3, 11) << 1;
        QTest::newRow("yesterday") << at(2026, 3, 9) << -1;
        // 18:00 the day before is -0.25 days, which cuts to 0.
        QTest::newRow("yesterday 18:00") << at(2026, 3, 9, 18) << 0;
        // 06:00 the next day is 1.25 days, which cuts to 1.
        QTest::newRow("tomorrow 06:00") << at(2026, 3, 11, 6) << 1;
        QTest::newRow("three days ago") << at(2026, 3, 7) << -3;
        // No leap day falls in the span, so a year ahead counts 365.
        QTest::newRow("across a year") << at(2027, 3, 10) << 365;
    }
    void daysLeftAreCutTowardZero() {
        QFETCH(QDateTime, end);
        QFETCH(int, days);
        // The reference day starts at midnight, so the fractions above come from the end's time of
        // day.
        QCOMPARE(WatchedDeclaration::daysUntil(end, QDate(2026, 3, 10)), days);
    }

    // A registration number gives the name when present; otherwise year and file no are used, the
    // number zero-padded to six digits.
    void reportFileNames_data() {
        QTest::addColumn<QString>("tescilNo");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("no");
        QTest::addColumn<QString>("name");
        QTest::newRow("registered")
            << kIthalatNo << 2026 << 10 << kIthalatNo + QStringLiteral(".html");
        QTest::newRow("file key") << QString() << 2015 << 42 << QStringLiteral("2015_000042.html");
        // A file no longer than six digits is kept in full.
        QTest::newRow("long number")
            << QString() << 2015 << 1234567 << QStringLiteral("2015_1234567.html");
        // Slashes become underscores while dots stay.
        QTest::newRow("folder parts")
            << QStringLiteral("../../etc/x") << 0 << 0 << QStringLiteral(".._.._etc_x.html");
        // Colons and backslashes become underscores too, so the name never leaves the work folder.
        QTest::newRow("drive") << QStringLiteral("C:\\temp\\x") << 0 << 0
                               << QStringLiteral("C__temp_x.html");
    }
    void reportFileNames() {
        QFETCH(QString, tescilNo);
        QFETCH(int, year);
        QFETCH(int, no);
        QFETCH(QString, name);
        QCOMPARE(NoticeMail::reportFileName(tescilNo, year, no), name);
    }

    // The attachment must be byte-identical to what the balance-report command writes for the same
    // declaration.
    void attachmentEqualsTheBalanceReportCommand() {
        // Today, as the command sees it.
        Harness h(TestDatabase::Kind::Sqlite, QDateTime::currentDateTime());
        // Declaration 10 gets an end seven days from today, so its notice is due under the real
        // clock.
        h.dm->exec(QStringLiteral("UPDATE GECICI SET SUREBITISTARIHI = ? WHERE GECICIID = 1"),
                   {QDateTime(QDate::currentDate().addDays(7), QTime(0, 0))});
        h.usePickup();
        h.notifier->scan.BeyannameKontrolEtMesajGonder();
        QByteArray attached;
        for (const ParsedMail& m : h.pickupMails())
            if (m.attachments.value(0).filename == kIthalatNo + QStringLiteral(".html"))
                attached = m.attachments.first().data;
        QVERIFY(!attached.isEmpty());

        const QString ini = h.work.filePath(QStringLiteral("zorirederer.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A config file that points the binary at this test's SQLite database and the same
        // regional format.
        f.write("[database]\ndriver=sqlite\npath=" + h.db.config().path.toUtf8() +
                "\n[general]\nlocale=tr_TR\n");
        f.close();
        const QString out = h.work.filePath(QStringLiteral("rapor.html"));
        QProcess p;
        // Runs the application binary whose path the build provides, asking for the balance report
        // of declaration 10.
        p.start(QStringLiteral(ZR_BINARY_PATH),
                {QStringLiteral("--balance-report"), QStringLiteral("10"),
                 QStringLiteral("--output"), out, QStringLiteral("--config"), ini});
        // The run may take up to 60 seconds before the test gives up.
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QFile r(out);
        QVERIFY(r.open(QIODevice::ReadOnly));
        // The file the command wrote must match the attachment byte for byte.
        QCOMPARE(r.readAll(), attached);
    }
};

// The tests run under a core application without a GUI.
QTEST_GUILESS_MAIN(DeadlineNoticesTest)
#include "test_deadline_notices.moc"
