// The web console's shared data, read through its handlers on the web's own connection: the
// forecast of deadline notices against what the scan really sends, the sent-mail log's filters
// and pages, the queue and its retry, the balance list's bytes, the settings save and the test
// mail; and the --forecast command.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "console/Console.h"
#include "data/DataModule.h"
#include "data/SqlDialect.h"
#include "data/SqlValue.h"
#include "helpers/Clock.h"
#include "mail/PickupTransport.h"
#include "mail/RecordSettingsInput.h"
#include "mail/SecretBox.h"
#include "mail/SettingsForm.h"
#include "mail/SettingsStore.h"
#include "report/Cp1254.h"
#include "rules/CheckParts.h"
#include "rules/NoticeForecast.h"
#include "rules/QueueAttempts.h"
#include "support/SmtpPeer.h"
#include "support/TestDatabase.h"
#include "test_cli_process.h"
#include "web/ProgramControl.h"
#include "web/ProgramState.h"
#include "web/TestMailRunner.h"
#include "web/api/Api.h"

namespace {

// The result is local time with seconds and milliseconds at zero. Most tests give only the date
// and an hour.
QDateTime at(const QDate& d, int h = 0, int min = 0) {
    return QDateTime(d, QTime(h, min));
}

// The program's side of a save: what it was handed (a real program takes it as its record).
class SavedSettings final : public ProgramControl {
public:
    // The switch and check calls do nothing, and checkNow reports false.
    void setSwitchedOn(bool) override {}
    bool checkNow() override { return false; }
    // Every save is kept in order, so tests can count calls and see the record handed over.
    void settingsSaved(const SettingsRecord& record) override { saved.append(record); }
    QList<SettingsRecord> saved;
};

// Declarations whose notices fall due over the next two weeks from `today`, with the cases
// where the forecast could part from the scan: an end with a time of day (its day count is 0
// on two dates), two open records of one file, a plan row naming nobody with an address, a
// notice already in the log, an extension that ends before the original end, records the scan
// passes over (regime 40, no file, closed mark NULL), and a switch that can be turned off.
void deadlineFixture(const TDM1& dm, const QDate& today) {
    // The mail of address 2 differs from user 2's address only in letter case, and the expected
    // lists show it sent only once.
    dm.exec(QStringLiteral(
                "INSERT INTO ADRES (ADRESID, ADI, ILGILIEPOSTA) VALUES (1, ?, ?), (2, ?, ?)"),
            {QStringLiteral("Anadolu Tekstil A.Ş."), QStringLiteral("musteri@anadolu.com.tr"),
             QStringLiteral("Ege Makina Ltd."), QStringLiteral("YONETICI@Ornek.com.tr")});
    // User 3 has an empty address, so a plan row that names only user 3 produces no recipient.
    dm.exec(QStringLiteral(
        "INSERT INTO KULLANICI (KULLANICIID, LOGONADI, EPOSTA) VALUES "
        "(1, 'AHMET', 'ahmet@ornek.com.tr'), (2, 'YONETICI', 'yonetici@ornek.com.tr'), "
        "(3, 'MEHMET', '')"));
    // Notices are switched on. forecastWithNoticesSwitchedOff turns this flag off again.
    dm.exec(QStringLiteral("UPDATE SABITLER SET GECICIMAILGONDERIMACIK = 1"));
    // Day 5 names only the creator: user 3 has no address, so file 14 gets no notice then.
    dm.exec(QStringLiteral(
        "INSERT INTO MESAJPLAN (KONUTURU, KACGUNKALA, MESAJTIPI, DOSYAYIOLUSTURANAGONDER, "
        "DOSYAYITESCILEDENEGONDER, YONETICIYEGONDER, MUSTERIYEGONDER) VALUES "
        "(0, 7, 1, 1, 1, 0, 0), (0, 5, 1, 1, 0, 0, 0), (0, 0, 1, 0, 0, 1, 1), "
        "(0, -3, 1, 1, 0, 1, 1)"));
    // The bound values run DOSYAID, DOSYANO, receiver address, sender address, registration
    // number, registration time, regime, creator, registrant. Files 10, 12 and 14 use regime 5300,
    // file 11 uses 2100, file 13 uses 4000. File 12 has no registration number or time, yet the
    // expected lists still show it getting notices.
    const QString insertFile = QStringLiteral(
        "INSERT INTO DOSYALAR (DOSYAID, DOSYAYIL, DOSYANO, ALICIADRESID, GONDERICIADRESID, "
        "TESCILNO, TESCILTARIHI, REJIMKODU, GONDERILENGUMRUKKODU, BEYANNAMEOLUSTURAN, "
        "BEYANNAMETESCILALAN, BEYANNAMEIPTAL) VALUES (?, 2026, ?, ?, ?, ?, ?, ?, '340100', ?, ?, "
        "0)");
    // Every registered file was registered 60 days before today.
    const QDateTime registered = at(today.addDays(-60));
    dm.exec(insertFile, {10, 10, 1, 9, QStringLiteral("26340100IM000010"), registered,
                         QStringLiteral("5300"), 1, 1});
    dm.exec(insertFile, {11, 11, 9, 2, QStringLiteral("26340100EX000011"), registered,
                         QStringLiteral("2100"), 1, 3});
    dm.exec(insertFile, {12, 42, 1, 9, QString(), QVariant(), QStringLiteral("5300"), 1, 2});
    dm.exec(insertFile, {13, 13, 1, 9, QStringLiteral("26340100IM000013"), registered,
                         QStringLiteral("4000"), 1, 1});
    dm.exec(insertFile, {14, 14, 1, 9, QStringLiteral("26340100IM000014"), registered,
                         QStringLiteral("5300"), 3, 3});
    const QString temporary = QStringLiteral(
        "INSERT INTO GECICI (GECICIID, DOSYAID, SUREBITISTARIHI, EKSUREBITISTARIHI, KAPATILDI) "
        "VALUES (?, ?, ?, ?, ?)");
    // Worked through for file 10, which ends at midnight of day 9: plan 7 falls on day 2, plan 5
    // on day 4, plan 0 on day 9 and plan -3 on day 12, the same dates the expected map lists.
    dm.exec(temporary, {1, 10, at(today.addDays(9)), QVariant(), 0});  // 7 on day 2, 0 on day 9
    // A second open record of file 10 with the same end. The expected lists show each day count
    // once, so one file yields one notice per count.
    dm.exec(temporary, {7, 10, at(today.addDays(9)), QVariant(), 0});  // the same file again
    dm.exec(temporary, {2, 11, at(today.addDays(3), 18, 0), QVariant(), 0});  // 0 on days 3 and 4
    // The extension ends on day 1, before the 30-day end, and it is the one that counts: 0 on day
    // 1 and -3 on day 4.
    dm.exec(temporary, {3, 12, at(today.addDays(30)), at(today.addDays(1)), 0});  // -3 on day 4
    dm.exec(temporary, {4, 13, at(today.addDays(7)), QVariant(), 0});             // regime 40
    dm.exec(temporary, {5, 99, at(today.addDays(7)), QVariant(), 0});             // no file
    // KAPATILDI is NULL here. This is file 10 with an end on day 7, and no file 10 notice on day 7
    // is expected.
    dm.exec(temporary, {6, 10, at(today.addDays(7)), QVariant(), QVariant()});    // not open
    // The count of 0 falls on day 12. The 7-day notice is already logged below, and plan 5 names
    // only user 3, who has no address, so only 14/0 is sent.
    dm.exec(temporary, {8, 14, at(today.addDays(12)), QVariant(), 0});  // 7 on day 5, 5 on day 7
    // The 7-day notice of file 14 went out already (a log row another program wrote).
    dm.exec(
        QStringLiteral("INSERT INTO GIDENMESAJLOG (KONUTURU, KACGUNKALA, MESAJTIPI, DOSYAID, KONU, "
                       "KIMEGITTI, GONDERIMZAMANI) VALUES (0, 7, 1, 14, 'eski', 'x@y.z', ?)"),
        {at(today.addDays(-1))});
}

// Everything a handler needs, built around one test database: a fixed clock, mail written as files
// into an outbox under a temporary work folder, a key file beside a settings path in that folder,
// and the store, runner and WebContext made from these.
struct Web {
    explicit Web(TestDatabase::Kind kind, const QDateTime& now)
        : db(kind), clock(now), console(clock), state(QStringLiteral("hizmet"), 500) {
        dm = db.open();
        // QVERIFY returns from the constructor on failure and leaves dm empty, and the test is
        // then marked failed.
        QVERIFY(dm);
        config.file = work.filePath(QStringLiteral("zorirederer.ini"));
        config.database = db.config();
        // With "pickup", mail goes to files in pickupDir and is not sent over the network.
        config.mail.transport = QStringLiteral("pickup");
        config.mail.pickupDir = work.filePath(QStringLiteral("outbox"));
        config.workDir = work.path();
        // The key file comes from the settings path by the same keyFileFor that
        // test_settings_store checks.
        secrets = std::make_unique<SecretBox>(SecretBox::keyFileFor(config.file));
        store = std::make_unique<SettingsStore>(*dm, *secrets);
        runner = std::make_unique<TestMailRunner>(config, console, clock);
        context = std::make_unique<WebContext>(
            WebContext{config, *dm, *store, state, control, console, clock, *runner});
    }

    // Every request carries the same peer, user and Manager role, so the console lines that
    // handlers write can be matched as exact texts.
    WebRequest get(const QString& path, const QString& query = QString()) const {
        WebRequest r;
        r.method = "GET";
        r.path = path;
        r.query = QUrlQuery(query);
        r.peer = QHostAddress(QStringLiteral("192.168.1.20"));
        r.user = QStringLiteral("ayse");
        r.role = WebRole::Manager;
        return r;
    }
    // The body is sent as compact JSON, in the same request shape as get.
    WebRequest post(const QString& path, const QJsonObject& body) const {
        WebRequest r = get(path);
        r.method = "POST";
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        return r;
    }
    // A body that is not a JSON object gives an empty object here, so a missing key then reads as
    // its default.
    static QJsonObject json(const WebResponse& response) {
        return QJsonDocument::fromJson(response.body).object();
    }
    // Everything up to and including the first "> " of each console line is cut off, leaving the
    // message text that the tests compare.
    QStringList lines() const {
        QStringList out;
        for (const auto& s : console.lines())
            out << s.text.mid(s.text.indexOf(QStringLiteral("> ")) + 2);
        return out;
    }

    TestDatabase db;
    QTemporaryDir work;
    FixedClock clock;
    Console console;
    std::unique_ptr<TDM1> dm;
    AppConfig config;
    std::unique_ptr<SecretBox> secrets;
    std::unique_ptr<SettingsStore> store;
    ProgramState state;
    SavedSettings control;
    std::unique_ptr<TestMailRunner> runner;
    std::unique_ptr<WebContext> context;
};

// The log's notices as "DOSYAID/KACGUNKALA to recipients", in the order written.
QStringList loggedNotices(const TDM1& dm) {
    QStringList out;
    for (const QSqlRecord& r : dm.readAll(QStringLiteral(
             "SELECT DOSYAID, KACGUNKALA, KIMEGITTI FROM GIDENMESAJLOG WHERE KONUTURU = 0 AND "
             "KONU <> 'eski' ORDER BY GIDENMESAJLOGID")))
        out << QStringLiteral("%1/%2 to %3")
                   .arg(SqlValue::integer(r.value(0)))
                   .arg(SqlValue::integer(r.value(1)))
                   .arg(SqlValue::text(r.value(2)));
    return out;
}

// Rows are named "<db> <case>" for SQLite and PostgreSQL, and the test picks its query and
// expectation by the case name.
void addCaseRows(const QStringList& cases) {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("name");
    for (const QString& db : {QStringLiteral("sqlite"), QStringLiteral("postgres")})
        for (const QString& c : cases)
            QTest::newRow(qPrintable(db + QLatin1Char(' ') + c)) << db << c;
}

}  // namespace

class TestWebData : public QObject {
    Q_OBJECT

private slots:
    void forecastIsWhatTheScanSends_data() { addDatabaseRows(); }
    void forecastIsWhatTheScanSends();
    void forecastWithNoticesSwitchedOff_data() { addDatabaseRows(); }
    void forecastWithNoticesSwitchedOff();
    void forecastRefusesDays_data();
    void forecastRefusesDays();
    void sentLogFiltersAndPages_data();
    void sentLogFiltersAndPages();
    void sqlServerTakesAPageAfterItsOrder();
    void sentLogOddText_data() { addDatabaseRows(); }
    void sentLogOddText();
    void queueAndRetry_data() { addDatabaseRows(); }
    void queueAndRetry();
    void balanceListIsTheAttachment_data() { addDatabaseRows(); }
    void balanceListIsTheAttachment();
    void saveKeepsSecretsAndCorrectsAsTheWindow_data() { addDatabaseRows(); }
    void saveKeepsSecretsAndCorrectsAsTheWindow();
    void testMailOnItsOwnThread();
    void forecastCommand();
    void pagesComeBackAfterTheConnectionDropped();
};

// The forecast over 14 days must list exactly the notices worked out by hand, and then a scan run
// twice a day over the same 14 days must write exactly those notices on those dates.
void TestWebData::forecastIsWhatTheScanSends() {
    QFETCH(QString, db);
    const TestDatabase::Kind kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    const QDate today(2026, 3, 2);
    Web web(kind, at(today, 10, 0));
    deadlineFixture(*web.dm, today);

    // days=14 covers today through today plus 13, both ends counted, which is the from and to
    // checked below.
    const WebResponse response = Api::forecast(
        web.get(QStringLiteral("/api/yaklasan"), QStringLiteral("days=14")), *web.context);
    QCOMPARE(response.status, 200);
    const QJsonObject forecast = Web::json(response);
    QCOMPARE(forecast.value(QStringLiteral("days")).toInt(), 14);
    QCOMPARE(forecast.value(QStringLiteral("from")).toString(), QStringLiteral("2026-03-02"));
    QCOMPARE(forecast.value(QStringLiteral("to")).toString(), QStringLiteral("2026-03-15"));
    QVERIFY(forecast.value(QStringLiteral("notices_enabled")).toBool());
    // Notices are grouped by date and written like loggedNotices, so the forecast and the scan
    // compare with the same expected map.
    QMap<QDate, QStringList> listed;
    for (const QJsonValue& v : forecast.value(QStringLiteral("notices")).toArray()) {
        const QJsonObject n = v.toObject();
        QStringList to;
        for (const QJsonValue& r : n.value(QStringLiteral("recipients")).toArray())
            to << r.toString();
        listed[QDate::fromString(n.value(QStringLiteral("date")).toString(), Qt::ISODate)]
            << QStringLiteral("%1/%2 to %3")
                   .arg(n.value(QStringLiteral("DOSYAID")).toInt())
                   .arg(n.value(QStringLiteral("KACGUNKALA")).toInt())
                   .arg(to.join(QLatin1Char(',')));
    }
    // What the fixture makes due, worked out by hand, so that a forecast and a scan that agree
    // on a wrong answer still fail.
    const QString managerAndCustomer =
        QStringLiteral("yonetici@ornek.com.tr,musteri@anadolu.com.tr");
    const QString all =
        QStringLiteral("ahmet@ornek.com.tr,yonetici@ornek.com.tr,musteri@anadolu.com.tr");
    // Seven dates hold the 9 notices (1+1+1+2+1+1+2). Any other date in the window must have none.
    const QMap<QDate, QStringList> expected{
        {today.addDays(1), {QStringLiteral("12/0 to ") + managerAndCustomer}},
        {today.addDays(2), {QStringLiteral("10/7 to ahmet@ornek.com.tr")}},
        // The customer's address is the administrator's in other letters: sent once. The end at
        // 18:00 makes the day count 0 on the next date too, where the log already holds it.
        {today.addDays(3), {QStringLiteral("11/0 to yonetici@ornek.com.tr")}},
        {today.addDays(4),
         {QStringLiteral("10/5 to ahmet@ornek.com.tr"), QStringLiteral("12/-3 to ") + all}},
        {today.addDays(7), {QStringLiteral("11/-3 to ahmet@ornek.com.tr,yonetici@ornek.com.tr")}},
        {today.addDays(9), {QStringLiteral("10/0 to ") + managerAndCustomer}},
        // File 14: its 7 went before, its 5 names nobody with an address (day 5 and day 7).
        {today.addDays(12),
         {QStringLiteral("10/-3 to ") + all, QStringLiteral("14/0 to ") + managerAndCustomer}},
    };
    // QMap compares keys and also the order of the strings within each date.
    QCOMPARE(listed, expected);

    // The scan, day after day with the clock moved, sends exactly that.
    SettingsRecord settings;
    settings.msj_ePostaHesapAdi = QStringLiteral("bildirim@ornek.com.tr");
    settings.msj_ePostaAcik = true;
    // The cap is high enough that the hourly limit never holds a notice back during the 14 days.
    settings.msj_ePostaSaatlikMailAdet = 100000;
    RecordSettingsInput input(settings);
    PickupTransport transport(web.work.filePath(QStringLiteral("outbox")));
    // The scan shares the web's clock, so moving that clock moves the scan's today.
    CheckParts parts(*web.dm, web.console, settings, input, transport, web.clock, web.work.path());
    QStringList before;
    for (int day = 0; day < 14; ++day) {
        const QDate date = today.addDays(day);
        // Twice a day: the second check sends nothing the first did not.
        for (int hour : {9, 17}) {
            // The check at 17:00 must send nothing the 9:00 check did not already send, because
            // the log already holds those notices.
            web.clock.set(at(date, hour, 0));
            parts.scan.BeyannameKontrolEtMesajGonder();
        }
        const QStringList all = loggedNotices(*web.dm);
        // The log rows added since the previous day. A date missing from expected compares with an
        // empty list.
        const QStringList sentThatDay = all.mid(before.size());
        QCOMPARE(sentThatDay, expected.value(date));
        before = all;
    }
}

// With the notice switch off, the forecast must say so and list nothing. With it back on, the same
// data lists 9 notices.
void TestWebData::forecastWithNoticesSwitchedOff() {
    QFETCH(QString, db);
    const TestDatabase::Kind kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    const QDate today(2026, 3, 2);
    Web web(kind, at(today, 10, 0));
    deadlineFixture(*web.dm, today);
    web.dm->exec(QStringLiteral("UPDATE SABITLER SET GECICIMAILGONDERIMACIK = 0"));
    const QJsonObject forecast = Web::json(Api::forecast(
        web.get(QStringLiteral("/api/yaklasan"), QStringLiteral("days=30")), *web.context));
    // Passing true as the default means a missing key would read as true and fail.
    QCOMPARE(forecast.value(QStringLiteral("notices_enabled")).toBool(true), false);
    QVERIFY(forecast.value(QStringLiteral("notices")).toArray().isEmpty());
    // Turned on again, the same database has notices: the switch alone made the difference.
    web.dm->exec(QStringLiteral("UPDATE SABITLER SET GECICIMAILGONDERIMACIK = 1"));
    // NoticeForecast::read over 14 days is the same computation the endpoint served, and 9 matches
    // the expected map above.
    const NoticeForecast on = NoticeForecast::read(*web.dm, web.clock, 14);
    QVERIFY(on.noticesEnabled);
    QCOMPARE(on.notices.size(), 9);
}

// A day count from 1 to 366 is accepted, and a missing one means 7. A value of 0, 367 or a word is
// answered 400 with an error text.
void TestWebData::forecastRefusesDays_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("days");
    QTest::newRow("default") << QString() << 200 << 7;
    QTest::newRow("one") << QStringLiteral("days=1") << 200 << 1;
    QTest::newRow("a year") << QStringLiteral("days=366") << 200 << 366;
    QTest::newRow("zero") << QStringLiteral("days=0") << 400 << 0;
    QTest::newRow("too many") << QStringLiteral("days=367") << 400 << 0;
    QTest::newRow("words") << QStringLiteral("days=yedi") << 400 << 0;
}

void TestWebData::forecastRefusesDays() {
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(int, days);
    // No fixture is needed: only the day parameter is checked.
    Web web(TestDatabase::Kind::Sqlite, at(QDate(2026, 3, 2), 10, 0));
    const WebResponse r =
        Api::forecast(web.get(QStringLiteral("/api/yaklasan"), query), *web.context);
    QCOMPARE(r.status, status);
    const QJsonObject o = Web::json(r);
    // The 400 answer carries a Turkish error text about the day count.
    if (status == 200)
        QCOMPARE(o.value(QStringLiteral("days")).toInt(), days);
    else
        QVERIFY(o.value(QStringLiteral("error")).toString().contains(QStringLiteral("Gün sayısı")));
}

void TestWebData::sentLogFiltersAndPages_data() {
    addCaseRows({QStringLiteral("all, newest first"), QStringLiteral("percent is literal"),
                 QStringLiteral("underscore is literal"), QStringLiteral("bang and bracket"),
                 QStringLiteral("recipient ignoring case"), QStringLiteral("date range"),
                 QStringLiteral("dosyaid"), QStringLiteral("page 2"), QStringLiteral("last page"),
                 QStringLiteral("combined")});
}

// Six log rows, one per day, are read through each filter and paging case, and the subjects come
// back newest first.
void TestWebData::sentLogFiltersAndPages() {
    QFETCH(QString, db);
    QFETCH(QString, name);
    const TestDatabase::Kind kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Web web(kind, at(QDate(2026, 3, 20), 12, 0));
    // One row a day from 1 March; subjects chosen so that a wildcard taken as one matches more.
    const QList<std::tuple<int, QString, QString>> rows{
        {0, QStringLiteral("100% indirim"), QStringLiteral("ali@firma.com.tr")},
        {1, QStringLiteral("1000 indirim"), QStringLiteral("veli@firma.com.tr")},
        {2, QStringLiteral("a_b raporu"), QStringLiteral("Ali@Firma.com.tr,muhasebe@x.com")},
        {3, QStringLiteral("axb raporu"), QStringLiteral("ayse@baska.com")},
        {4, QStringLiteral("[ek]! listesi"), QStringLiteral("deniz@firma.com.tr")},
        {5, QStringLiteral("ek listesi"), QStringLiteral("ali@firma.com.tr")},
    };
    // For day d: KONUTURU is d%2, KACGUNKALA is 7-d on even days and 0 on odd days, DOSYAID is
    // 100+d%3 (101 on days 1 and 4), EKI is NULL on odd days, and MESAJID is "<md@x>".
    for (const auto& [day, subject, to] : rows)
        web.dm->exec(
            QStringLiteral("INSERT INTO GIDENMESAJLOG (KONUTURU, KACGUNKALA, MESAJTIPI, DOSYAID, "
                           "KONU, MESAJ, EKI, KIMEGITTI, GONDERIMZAMANI, MESAJID) VALUES "
                           "(?, ?, 1, ?, ?, 'govde', ?, ?, ?, ?)"),
            {day % 2, day % 2 ? 0 : 7 - day, 100 + day % 3, subject,
             day % 2 ? QVariant(QMetaType::fromType<QString>())
                     : QVariant(QStringLiteral("<html/>")),
             to, at(QDate(2026, 3, 1 + day), 9, 30), QStringLiteral("<m%1@x>").arg(day)});

    QString query;
    QStringList subjects;
    bool hasMore = false;
    if (name == QLatin1String("all, newest first")) {
        subjects = {QStringLiteral("ek listesi"),   QStringLiteral("[ek]! listesi"),
                    QStringLiteral("axb raporu"),   QStringLiteral("a_b raporu"),
                    QStringLiteral("1000 indirim"), QStringLiteral("100% indirim")};
    } else if (name == QLatin1String("percent is literal")) {
        // "0%25" is the encoded "0%". Read as a wildcard it would also match "1000 indirim".
        query = QStringLiteral("subject=0%25");
        subjects = {QStringLiteral("100% indirim")};
    } else if (name == QLatin1String("underscore is literal")) {
        // An underscore read as a wildcard would also match "axb raporu".
        query = QStringLiteral("subject=a_b");
        subjects = {QStringLiteral("a_b raporu")};
    } else if (name == QLatin1String("bang and bracket")) {
        // %5B and %5D encode the square brackets. The brackets and the "!" must all match
        // literally.
        query = QStringLiteral("subject=%5Bek%5D!");
        subjects = {QStringLiteral("[ek]! listesi")};
    } else if (name == QLatin1String("recipient ignoring case")) {
        // The recipient filter ignores letter case. It matches days 0, 2 and 5, and the row of day
        // 2 is stored in other letters and lists two addresses.
        query = QStringLiteral("recipient=ALI@firma");
        subjects = {QStringLiteral("ek listesi"), QStringLiteral("a_b raporu"),
                    QStringLiteral("100% indirim")};
    } else if (name == QLatin1String("date range")) {
        // Both ends count by date: rows of days 1 to 3 at 9:30 fall inside, so "to" covers its
        // whole day.
        query = QStringLiteral("from=2026-03-02&to=2026-03-04");
        subjects = {QStringLiteral("axb raporu"), QStringLiteral("a_b raporu"),
                    QStringLiteral("1000 indirim")};
    } else if (name == QLatin1String("dosyaid")) {
        query = QStringLiteral("dosyaid=101");
        subjects = {QStringLiteral("[ek]! listesi"), QStringLiteral("1000 indirim")};
    } else if (name == QLatin1String("page 2")) {
        // Page 2 of size 2 holds the 3rd and 4th newest rows, and two more remain, so has_more is
        // true.
        query = QStringLiteral("page=2&page_size=2");
        subjects = {QStringLiteral("axb raporu"), QStringLiteral("a_b raporu")};
        hasMore = true;
    } else if (name == QLatin1String("last page")) {
        // The last page is exactly full, and has_more is false.
        query = QStringLiteral("page=3&page_size=2");
        subjects = {QStringLiteral("1000 indirim"), QStringLiteral("100% indirim")};
    } else if (name == QLatin1String("combined")) {
        // The filters combine with AND: "indirim" and "firma" both fit days 0 and 1, and the
        // one-day range keeps day 0 only.
        query = QStringLiteral("recipient=firma&subject=indirim&from=2026-03-01&to=2026-03-01");
        subjects = {QStringLiteral("100% indirim")};
    }
    const WebResponse r =
        Api::sentLog(web.get(QStringLiteral("/api/gonderilenler"), query), *web.context);
    QCOMPARE(r.status, 200);
    const QJsonObject page = Web::json(r);
    QStringList got;
    for (const QJsonValue& v : page.value(QStringLiteral("rows")).toArray())
        got << v.toObject().value(QStringLiteral("subject")).toString();
    QCOMPARE(got, subjects);
    QCOMPARE(page.value(QStringLiteral("has_more")).toBool(), hasMore);
    // The newest row is day 5 (KONUTURU 1, KACGUNKALA 0, EKI NULL), and the oldest is day 0
    // (KONUTURU 0, KACGUNKALA 7, DOSYAID 100, EKI set).
    if (name == QLatin1String("all, newest first")) {
        const QJsonObject newest = page.value(QStringLiteral("rows")).toArray().first().toObject();
        QCOMPARE(newest.value(QStringLiteral("time")).toString(),
                 QStringLiteral("2026-03-06T09:30:00"));
        QCOMPARE(newest.value(QStringLiteral("kind")).toString(), QStringLiteral("queue"));
        // For this queue row days_left is null, though its column holds 0.
        QVERIFY(newest.value(QStringLiteral("days_left")).isNull());
        QCOMPARE(newest.value(QStringLiteral("has_attachment")).toBool(true), false);
        QCOMPARE(newest.value(QStringLiteral("message_id")).toString(), QStringLiteral("<m5@x>"));
        const QJsonObject oldest = page.value(QStringLiteral("rows")).toArray().last().toObject();
        QCOMPARE(oldest.value(QStringLiteral("kind")).toString(), QStringLiteral("notice"));
        QCOMPARE(oldest.value(QStringLiteral("days_left")).toInt(), 7);
        QCOMPARE(oldest.value(QStringLiteral("dosyaid")).toInt(), 100);
        QVERIFY(oldest.value(QStringLiteral("has_attachment")).toBool());
    }
}

// No SQL Server runs here: its page clause is checked as the text it sends, with the values in
// the order its "?" stand (the offset first, unlike LIMIT ... OFFSET).
void TestWebData::sqlServerTakesAPageAfterItsOrder() {
    // The first argument is the offset (100) and the second the row count (51). Values already in
    // binds stay in front.
    const auto msSql = SqlDialect::create(QStringLiteral("mssql"));
    QVariantList binds{QStringLiteral("filter")};
    QCOMPARE(msSql->pageClause(100, 51, binds),
             QStringLiteral(" OFFSET ? ROWS FETCH NEXT ? ROWS ONLY"));
    QCOMPARE(binds, (QVariantList{QStringLiteral("filter"), 100, 51}));
    const auto postgres = SqlDialect::create(QStringLiteral("postgres"));
    binds = {};
    // PostgreSQL binds the count first and the offset second, following LIMIT then OFFSET.
    QCOMPARE(postgres->pageClause(100, 51, binds), QStringLiteral(" LIMIT ? OFFSET ?"));
    QCOMPARE(binds, (QVariantList{51, 100}));
}

void TestWebData::sentLogOddText() {
    QFETCH(QString, db);
    const TestDatabase::Kind kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Web web(kind, at(QDate(2026, 3, 20), 12, 0));
    // SQLite keeps whatever bytes a program stored, valid UTF-8 or not; PostgreSQL takes only
    // its own encoding, so there the odd text is control characters and letters beyond the BMP.
    if (kind == TestDatabase::Kind::Sqlite)
        web.dm->exec(QStringLiteral(
            "INSERT INTO GIDENMESAJLOG (KONUTURU, KACGUNKALA, MESAJTIPI, DOSYAID, KONU, KIMEGITTI, "
            "GONDERIMZAMANI) VALUES (1, 0, 1, 5, CAST(X'4B4150FE414B20FD' AS TEXT), "
            "CAST(X'C3A761C49F72C4B140FF2E636F6D' AS TEXT), '2026-03-19 08:00:00')"));
    else
        web.dm->exec(
            QStringLiteral("INSERT INTO GIDENMESAJLOG (KONUTURU, KACGUNKALA, MESAJTIPI, DOSYAID, "
                           "KONU, KIMEGITTI, GONDERIMZAMANI) VALUES (1, 0, 1, 5, ?, ?, ?)"),
            {QStringLiteral("KAP\u0001AK \U0001F4E6 \"tırnak\" \\ </script>"),
             QStringLiteral("çağrı@örnek.com"), at(QDate(2026, 3, 19), 8, 0)});
    const WebResponse all =
        Api::sentLog(web.get(QStringLiteral("/api/gonderilenler")), *web.context);
    QCOMPARE(all.status, 200);
    QJsonParseError error;
    // However odd the stored text, the whole answer must still parse as JSON.
    const QJsonDocument doc = QJsonDocument::fromJson(all.body, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray rows = doc.object().value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().toObject().value(QStringLiteral("dosyaid")).toInt(), 5);
    QVERIFY(rows.first()
                .toObject()
                .value(QStringLiteral("subject"))
                .toString()
                .startsWith(QStringLiteral("KAP")));
    // A filter over such a row still answers (and finds it by its readable part).
    const WebResponse found = Api::sentLog(
        web.get(QStringLiteral("/api/gonderilenler"), QStringLiteral("subject=kap")), *web.context);
    QCOMPARE(found.status, 200);
    QCOMPARE(Web::json(found).value(QStringLiteral("rows")).toArray().size(), 1);
    // Wrong parameters are refused in Turkish, not taken as "everything".
    for (const QString& bad : {QStringLiteral("page_size=201"), QStringLiteral("page=0"),
                               QStringLiteral("dosyaid=on"), QStringLiteral("from=dün")}) {
        const WebResponse r =
            Api::sentLog(web.get(QStringLiteral("/api/gonderilenler"), bad), *web.context);
        QVERIFY2(r.status == 400, qPrintable(bad));
        QVERIFY(!Web::json(r).value(QStringLiteral("error")).toString().isEmpty());
    }
}

// Three queue rows: one waiting, one held after three permanent failures, one failing after one
// temporary failure. The test checks how the queue page lists them, then what retry releases by id
// or all at once.
void TestWebData::queueAndRetry() {
    QFETCH(QString, db);
    const TestDatabase::Kind kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Web web(kind, at(QDate(2026, 3, 20), 12, 0));
    const QString insert = QStringLiteral(
        "INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, MESAJTIPI, KONU, MESAJ, "
        "EKLEMEZAMANI) VALUES (0, ?, 1, 1, ?, 'x', ?)");
    web.dm->exec(insert, {QStringLiteral("a@b.c"), QStringLiteral("bekleyen"),
                          at(QDate(2026, 3, 20), 11, 0)});
    web.dm->exec(insert, {QStringLiteral("kotu@b.c"), QStringLiteral("bekletilen"),
                          at(QDate(2026, 3, 19), 12, 0)});
    web.dm->exec(insert, {QStringLiteral("gec@b.c"), QStringLiteral("basarisiz"),
                          at(QDate(2026, 3, 20), 10, 0)});
    QHash<QString, qint64> ids;
    for (const QSqlRecord& r :
         web.dm->readAll(QStringLiteral("SELECT EPOSTAQUEID, KONU FROM EPOSTAQUE")))
        ids.insert(SqlValue::text(r.value(1)), SqlValue::integer(r.value(0)));
    const QueueAttempts attempts(*web.dm);
    const QDateTime t = at(QDate(2026, 3, 20), 9, 0);
    // Three failures marked true leave the row held. The single failure marked false below leaves
    // its row failing and not held.
    for (int i = 0; i < 3; ++i)
        attempts.recordFailure(ids.value(QStringLiteral("bekletilen")), t.addSecs(i),
                               QStringLiteral("alici-kalici"), true,
                               QStringLiteral("550 no such user"), QString(), 3);
    attempts.recordFailure(ids.value(QStringLiteral("basarisiz")), t,
                           QStringLiteral("alici-gecici"), false, QStringLiteral("451 try later"),
                           QString(), 3);

    QJsonObject q = Web::json(Api::queue(web.get(QStringLiteral("/api/kuyruk")), *web.context));
    // queue_length counts every row, whatever its state.
    QCOMPARE(q.value(QStringLiteral("queue_length")).toInt(), 3);
    QCOMPARE(q.value(QStringLiteral("failing")).toInt(), 1);
    QCOMPARE(q.value(QStringLiteral("held")).toInt(), 1);
    QStringList order, states;
    for (const QJsonValue& v : q.value(QStringLiteral("rows")).toArray()) {
        order << v.toObject().value(QStringLiteral("subject")).toString();
        states << v.toObject().value(QStringLiteral("state")).toString();
    }
    // Oldest first: held was added at noon the day before, failing at 10:00, waiting at 11:00.
    QCOMPARE(order, (QStringList{QStringLiteral("bekletilen"), QStringLiteral("basarisiz"),
                                 QStringLiteral("bekleyen")}));
    QCOMPARE(states, (QStringList{QStringLiteral("held"), QStringLiteral("failing"),
                                  QStringLiteral("waiting")}));
    const QJsonObject held = q.value(QStringLiteral("rows")).toArray().first().toObject();
    QCOMPARE(held.value(QStringLiteral("attempts")).toInt(), 3);
    // The age is the clock's noon minus the held row's time at noon the day before: 86400 seconds.
    QCOMPARE(held.value(QStringLiteral("age_seconds")).toInt(), 24 * 3600);
    QVERIFY(held.value(QStringLiteral("last_error")).toString().contains(QStringLiteral("550")));
    // A limit shows the oldest rows and says that more wait.
    q = Web::json(Api::queue(web.get(QStringLiteral("/api/kuyruk"), QStringLiteral("limit=1")),
                             *web.context));
    // With limit=1 only the oldest row is listed, and truncated says more rows wait.
    QCOMPARE(q.value(QStringLiteral("rows")).toArray().size(), 1);
    QVERIFY(q.value(QStringLiteral("truncated")).toBool());

    // One row: released, with the console line naming who did it.
    const qint64 heldId = ids.value(QStringLiteral("bekletilen"));
    WebResponse r = Api::retry(
        web.post(QStringLiteral("/api/kuyruk/yeniden"), {{QStringLiteral("id"), heldId}}),
        *web.context);
    QCOMPARE(r.status, 200);
    QCOMPARE(Web::json(r).value(QStringLiteral("released")).toInt(), 1);
    // The console line names the user and the peer from Web::get and the released id.
    QVERIFY(web.lines().contains(
        QStringLiteral("Web: ayse@192.168.1.20 %1 numaralı kuyruk satırını yeniden denemeye açtı.")
            .arg(heldId)));
    QVERIFY(!attempts.heldRows().contains(heldId));
    // The same row again: nothing to clear, still a success, as --retry says.
    r = Api::retry(
        web.post(QStringLiteral("/api/kuyruk/yeniden"), {{QStringLiteral("id"), heldId}}),
        *web.context);
    // A second release of the same row finds nothing to clear and still answers 200.
    QCOMPARE(r.status, 200);
    QCOMPARE(Web::json(r).value(QStringLiteral("released")).toInt(), 0);
    // A row that is not queued: 404 with --retry's message, and no console line.
    const int linesBefore = int(web.console.lines().size());
    r = Api::retry(
        web.post(QStringLiteral("/api/kuyruk/yeniden"), {{QStringLiteral("id"), 987654}}),
        *web.context);
    // An id not in EPOSTAQUE is answered 404 with a message naming the id.
    QCOMPARE(r.status, 404);
    QCOMPARE(Web::json(r).value(QStringLiteral("error")).toString(),
             QStringLiteral("987654 numaralı kuyruk satırı EPOSTAQUE tablosunda yok."));
    QCOMPARE(int(web.console.lines().size()), linesBefore);
    // Neither or both: refused.
    QCOMPARE(Api::retry(web.post(QStringLiteral("/api/kuyruk/yeniden"), {}), *web.context).status,
             400);
    QCOMPARE(Api::retry(web.post(QStringLiteral("/api/kuyruk/yeniden"),
                                 {{QStringLiteral("id"), heldId}, {QStringLiteral("all"), true}}),
                        *web.context)
                 .status,
             400);
    // All: the failing row's record goes too.
    r = Api::retry(web.post(QStringLiteral("/api/kuyruk/yeniden"), {{QStringLiteral("all"), true}}),
                   *web.context);
    QCOMPARE(r.status, 200);
    QCOMPARE(Web::json(r).value(QStringLiteral("released")).toInt(), 1);
    QVERIFY(attempts.records().isEmpty());
    q = Web::json(Api::queue(web.get(QStringLiteral("/api/kuyruk")), *web.context));
    QCOMPARE(q.value(QStringLiteral("failing")).toInt(), 0);
    QCOMPARE(q.value(QStringLiteral("held")).toInt(), 0);
    // Retry clears failure records only; all three queue rows stay in the queue.
    QCOMPARE(q.value(QStringLiteral("queue_length")).toInt(), 3);
}

// The clock stands on day 2, when the 7-day notice of file 10 is due. That notice's attachment, as
// logged, must be the same bytes that the balance list page serves.
void TestWebData::balanceListIsTheAttachment() {
    QFETCH(QString, db);
    const TestDatabase::Kind kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    const QDate today(2026, 3, 2);
    Web web(kind, at(today.addDays(2), 10, 0));
    deadlineFixture(*web.dm, today);
    // One item row with Turkish letters for file 10, so the encoding of the list shows in its
    // bytes.
    web.dm->exec(QStringLiteral(
                     "INSERT INTO KALEMLER (KALEMID, DOSYAID, KALEMSIRANO, GTIP, TICARITANIMI, "
                     "NETAGIRLIK, FATURATUTARI, FATURADK, MIKTAR31, OLCUBIRIMI31, MENSEIULKEKODU) "
                     "VALUES (100, 10, 1, '520512', ?, 100, 1000, 'USD', 50, 'KGM', 'TR')"),
                 {QStringLiteral("PAMUK İPLİĞİ ÇĞÜŞÖ")});
    SettingsRecord settings;
    settings.msj_ePostaHesapAdi = QStringLiteral("bildirim@ornek.com.tr");
    settings.msj_ePostaAcik = true;
    RecordSettingsInput input(settings);
    PickupTransport transport(web.work.filePath(QStringLiteral("outbox")));
    CheckParts parts(*web.dm, web.console, settings, input, transport, web.clock, web.work.path());
    parts.scan.BeyannameKontrolEtMesajGonder();
    const QList<QSqlRecord> logged = web.dm->readAll(
        QStringLiteral("SELECT EKI FROM GIDENMESAJLOG WHERE DOSYAID = 10 AND KACGUNKALA = 7"));
    QCOMPARE(logged.size(), 1);
    // EKI is stored as text. Encoding it to cp1254 gives the bytes the page must return.
    const QByteArray attached = Cp1254::encode(SqlValue::text(logged.first().value(0)));
    QVERIFY(attached.contains(Cp1254::encode(QStringLiteral("PAMUK İPLİĞİ ÇĞÜŞÖ"))));

    const WebResponse r =
        Api::balanceList(web.get(QStringLiteral("/bakiye-listesi/10")), *web.context);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.contentType, QByteArray("text/html; charset=windows-1254"));
    // The body must equal the logged attachment byte for byte.
    QCOMPARE(r.body, attached);

    // An unknown file, file 13 (regime 4000) and a non-number id are all answered 404, each with
    // its own reason.
    for (const auto& [path, words] :
         {std::pair{QStringLiteral("/bakiye-listesi/777"), QStringLiteral("bulunamadı")},
          std::pair{QStringLiteral("/bakiye-listesi/13"), QStringLiteral("rejim kodu")},
          std::pair{QStringLiteral("/bakiye-listesi/on"), QStringLiteral("Geçersiz DOSYAID")}}) {
        const WebResponse missing = Api::balanceList(web.get(path), *web.context);
        QCOMPARE(missing.status, 404);
        QVERIFY2(Web::json(missing).value(QStringLiteral("error")).toString().contains(words),
                 qPrintable(path));
    }
}

// The settings page never shows secrets. An empty secret in a web save keeps the stored one, while
// numbers that do not read are replaced by their defaults. The window does the same corrections,
// except that its empty input clears the password.
void TestWebData::saveKeepsSecretsAndCorrectsAsTheWindow() {
    QFETCH(QString, db);
    const TestDatabase::Kind kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    Web web(kind, at(QDate(2026, 3, 20), 12, 0));
    const QString password = QStringLiteral("Gizli-Parola-9");
    const QString clientSecret = QStringLiteral("istemci-sirri-ABCDEFGH");
    web.store->AyarlariGetir();
    SettingsRecord first = web.store->record();
    first.msj_ePostaSifre = password;
    first.oauth.clientSecret = clientSecret;
    // The password and client secret go through the normal save. The refresh token is stored by
    // its own call.
    web.store->AyarlariKaydet(first);
    web.store->storeRefreshToken(QStringLiteral("yenileme-anahtari-XYZ123456"));

    // What the page reads holds no secret, only whether one is stored.
    const WebResponse shown = Api::settings(web.get(QStringLiteral("/api/ayarlar")), *web.context);
    QCOMPARE(shown.status, 200);
    // None of the three secrets appears anywhere in the body. Only the *_set flags tell that they
    // exist.
    QVERIFY(!shown.body.contains(password.toUtf8()));
    QVERIFY(!shown.body.contains(clientSecret.toUtf8()));
    QVERIFY(!shown.body.contains("yenileme-anahtari"));
    const QJsonObject shownObject = Web::json(shown);
    QVERIFY(shownObject.value(QStringLiteral("password_set")).toBool());
    QVERIFY(shownObject.value(QStringLiteral("oauth"))
                .toObject()
                .value(QStringLiteral("client_secret_set"))
                .toBool());

    // Empty secrets, a port and a cap that do not read, a new interval.
    const QJsonObject body{
        {QStringLiteral("server"), QStringLiteral("smtp.firma.com.tr")},
        {QStringLiteral("port"), QStringLiteral("58x")},
        {QStringLiteral("account"), QStringLiteral("bildirim@firma.com.tr")},
        {QStringLiteral("password"), QString()},
        {QStringLiteral("test_address"), QStringLiteral("test@firma.com.tr")},
        {QStringLiteral("mail_enabled"), true},
        {QStringLiteral("hourly_cap"), QStringLiteral(" ")},
        {QStringLiteral("interval_minutes"), 30},
        {QStringLiteral("oauth"),
         QJsonObject{{QStringLiteral("method"), QStringLiteral("password")},
                     {QStringLiteral("grant"), QStringLiteral("client_credentials")},
                     {QStringLiteral("client_id"), QStringLiteral("istemci")},
                     {QStringLiteral("client_secret"), QString()}}},
    };
    // "58x" and " " do not read, so the port and cap fall back to 587 and 80 and are reported as
    // corrections. The interval of 30 reads, so it is not reported.
    const WebResponse saved =
        Api::saveSettings(web.post(QStringLiteral("/api/ayarlar"), body), *web.context);
    QCOMPARE(saved.status, 200);
    const QJsonObject answer = Web::json(saved);
    QVERIFY(answer.value(QStringLiteral("saved")).toBool());
    const QJsonObject corrections = answer.value(QStringLiteral("corrections")).toObject();
    QCOMPARE(corrections.value(QStringLiteral("port")).toInt(), 587);
    QCOMPARE(corrections.value(QStringLiteral("hourly_cap")).toInt(), 80);
    QVERIFY(!corrections.contains(QStringLiteral("interval_minutes")));
    QVERIFY(web.lines().contains(QStringLiteral("Web: ayse@192.168.1.20 ayarları kaydetti.")));
    // The program is handed one save.
    QCOMPARE(web.control.saved.size(), 1);

    // The row, read by another store: secrets kept, the rest as typed or corrected.
    SettingsStore reader(*web.dm, *web.secrets);
    reader.AyarlariGetir();
    const SettingsRecord stored = reader.record();
    QCOMPARE(stored.msj_ePostaSifre, password);
    QCOMPARE(stored.oauth.clientSecret, clientSecret);
    QCOMPARE(stored.oauth.refreshToken, QStringLiteral("yenileme-anahtari-XYZ123456"));
    QCOMPARE(stored.msj_ePostaSunucuAdi, QStringLiteral("smtp.firma.com.tr"));
    QCOMPARE(stored.msj_ePostaSunucuPort, 587);
    QCOMPARE(stored.msj_ePostaSaatlikMailAdet, 80);
    QCOMPARE(stored.msj_KontrolDakikaAraligi, 30);
    QVERIFY(stored.msj_ePostaAcik);
    // The record handed to the program also holds the kept password.
    QCOMPARE(web.control.saved.first().msj_ePostaSifre, password);

    // The window's save takes the same inputs with the same corrections; its empty input
    // clears the password, since it shows the stored one.
    SettingsForm::Inputs inputs;
    inputs.server = QStringLiteral("smtp.firma.com.tr");
    inputs.port = QStringLiteral("58x");
    inputs.hourlyCap = QStringLiteral(" ");
    inputs.intervalMinutes = QStringLiteral("30");
    const SettingsForm::Outcome window =
        SettingsForm::apply(first, inputs, SettingsForm::EmptySecret::Clears);
    QCOMPARE(window.corrections.size(), 2);
    QCOMPARE(window.record.msj_ePostaSunucuPort, stored.msj_ePostaSunucuPort);
    QCOMPARE(window.record.msj_ePostaSaatlikMailAdet, stored.msj_ePostaSaatlikMailAdet);
    QVERIFY(window.record.msj_ePostaSifre.isEmpty());

    // A new password typed in the browser replaces the stored one.
    const WebResponse changed = Api::saveSettings(
        web.post(QStringLiteral("/api/ayarlar"),
                 {{QStringLiteral("password"), QStringLiteral("Yeni-Parola-77")}}),
        *web.context);
    QCOMPARE(changed.status, 200);
    reader.AyarlariGetir();
    QCOMPARE(reader.record().msj_ePostaSifre, QStringLiteral("Yeni-Parola-77"));
    QCOMPARE(reader.record().msj_ePostaSunucuAdi, QStringLiteral("smtp.firma.com.tr"));
    // A login method the program does not know is refused, and nothing is saved.
    const WebResponse wrong = Api::saveSettings(
        web.post(QStringLiteral("/api/ayarlar"),
                 {{QStringLiteral("oauth"),
                   QJsonObject{{QStringLiteral("method"), QStringLiteral("ntlm")}}}}),
        *web.context);
    // An unknown login method is answered 400, and the program is handed nothing new.
    QCOMPARE(wrong.status, 400);
    QCOMPARE(web.control.saved.size(), 2);
}

// A local SMTP peer receives the test mail. The request is answered 202 at once while the runner
// sends in the background, and a later status call reports the result, both for a server that
// answers and for a port with no server.
void TestWebData::testMailOnItsOwnThread() {
    SmtpPeer peer;
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    Web web(TestDatabase::Kind::Sqlite, at(QDate(2026, 3, 20), 12, 0));
    web.config.mail.transport = QStringLiteral("smtp");
    web.config.mail.tlsOff = true;
    web.config.mail.connectTimeout = 10;
    web.config.mail.replyTimeout = 10;
    // The runner copies the configuration it is made with.
    TestMailRunner runner(web.config, web.console, web.clock);
    WebContext context{web.config,  *web.dm,     *web.store, web.state,
                       web.control, web.console, web.clock,  runner};
    web.store->AyarlariGetir();
    SettingsRecord r = web.store->record();
    r.msj_ePostaSunucuAdi = QStringLiteral("127.0.0.1");
    r.msj_ePostaSunucuPort = peer.port();
    r.msj_ePostaHesapAdi = QStringLiteral("bildirim@firma.com.tr");
    r.msj_ePostaTestAdres = QStringLiteral("test@firma.com.tr");
    web.store->AyarlariKaydet(r);

    QJsonObject state =
        Web::json(Api::testMailStatus(web.get(QStringLiteral("/api/test-mail")), context));
    // Before any test mail, "last" is null.
    QVERIFY(state.value(QStringLiteral("last")).isNull());
    const WebResponse started =
        Api::testMail(web.post(QStringLiteral("/api/test-mail"), {}), context);
    QCOMPARE(started.status, 202);
    QVERIFY(web.lines().contains(QStringLiteral("Web: ayse@192.168.1.20 test mesajı istedi.")));
    // The runner sends on its own thread, so the test waits up to 60 seconds for it to finish.
    QTRY_VERIFY_WITH_TIMEOUT(!runner.state().running, 60000);
    state = Web::json(Api::testMailStatus(web.get(QStringLiteral("/api/test-mail")), context));
    const QJsonObject last = state.value(QStringLiteral("last")).toObject();
    QVERIFY2(last.value(QStringLiteral("sent")).toBool(),
             qPrintable(last.value(QStringLiteral("message")).toString()));
    QCOMPARE(peer.receivedCount(), 1);
    QCOMPARE(peer.received().first().rcptTos, QStringList{QStringLiteral("test@firma.com.tr")});
    // QTRY_VERIFY is used because the console line can arrive after the state already reads
    // finished.
    QTRY_VERIFY(web.lines().contains(
        QStringLiteral("test@firma.com.tr kullanıcısına TEST ePostası gönderildi ")));

    // A server that is not there: the outcome says so, and the page was answered at once.
    r.msj_ePostaSunucuPort = SmtpPeer::closedPort();
    web.store->AyarlariKaydet(r);
    QCOMPARE(Api::testMail(web.post(QStringLiteral("/api/test-mail"), {}), context).status, 202);
    QTRY_VERIFY_WITH_TIMEOUT(!runner.state().running, 60000);
    const auto failed = runner.state().last;
    QVERIFY(failed);
    QVERIFY(!failed->sent);
    QVERIFY(!failed->message.isEmpty());
}

// The program runs as its own process with a settings file pointing at a SQLite test database. It
// uses the real date, so the fixture is built from the current date.
void TestWebData::forecastCommand() {
    TestDatabase db(TestDatabase::Kind::Sqlite);
    QTemporaryDir home;
    const QString ini = QDir(home.path()).filePath(QStringLiteral("zorirederer.ini"));
    QVERIFY(cli::writeIni(ini, "[database]\ndriver=sqlite\npath=" + db.config().path.toUtf8() +
                                   "\n[paths]\nwork_dir=.\n"));
    const QDate today = QDate::currentDate();
    {
        auto dm = db.open();
        QVERIFY(dm);
        deadlineFixture(*dm, today);
    }
    const QProcessEnvironment env = cli::environment(home.path());
    cli::Result r = cli::run({QStringLiteral("--forecast"), QStringLiteral("14"),
                              QStringLiteral("--json"), QStringLiteral("--config"), ini},
                             env);
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.errText()));
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value(QStringLiteral("days")).toInt(), 14);
    QCOMPARE(o.value(QStringLiteral("from")).toString(), today.toString(Qt::ISODate));
    const QJsonArray notices = o.value(QStringLiteral("notices")).toArray();
    // Over 14 days the command lists the same 9 notices as the in-process forecast.
    QCOMPARE(notices.size(), 9);
    // Notices are listed by date: index 0 is file 12's notice on day 1, and index 1 is file 10's
    // 7-day notice on day 2.
    const QJsonObject first = notices.at(1).toObject();
    QCOMPARE(first.value(QStringLiteral("DOSYAID")).toInt(), 10);
    QCOMPARE(first.value(QStringLiteral("KACGUNKALA")).toInt(), 7);
    QCOMPARE(first.value(QStringLiteral("date")).toString(),
             today.addDays(2).toString(Qt::ISODate));
    QCOMPARE(first.value(QStringLiteral("registration_number")).toString(),
             QStringLiteral("26340100IM000010"));
    QCOMPARE(first.value(QStringLiteral("customer")).toString(),
             QStringLiteral("Anadolu Tekstil A.Ş."));
    QCOMPARE(first.value(QStringLiteral("recipients")).toArray().size(), 1);

    // The readable table: a line per notice, in Turkish; the default is 7 days.
    r = cli::run({QStringLiteral("--forecast"), QStringLiteral("--config"), ini}, env);
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.errText()));
    QVERIFY(r.outText().contains(QStringLiteral("Yaklaşan uyarılar")));
    QVERIFY(r.outText().contains(QStringLiteral("(7 gün)")));
    QVERIFY(r.outText().contains(QStringLiteral("26340100EX000011")));
    QVERIFY(r.outText().contains(QStringLiteral("ahmet@ornek.com.tr")));
    // The 7-day default covers today through day 6: 12/0, 10/7, 11/0, 10/5 and 12/-3, which makes
    // 5 notices.
    QVERIFY(r.outText().contains(QStringLiteral("Toplam 5 uyarı.")));

    // Wrong day counts: the settings exit code and a Turkish reason.
    for (const QString& bad :
         {QStringLiteral("0"), QStringLiteral("367"), QStringLiteral("yedi")}) {
        r = cli::run({QStringLiteral("--forecast=") + bad, QStringLiteral("--config"), ini}, env);
        QVERIFY(r.finished);
        // A bad day count exits with code 2, the same as other settings errors, and gives its
        // reason on stderr.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.errText().contains(QStringLiteral("Geçersiz gün sayısı")),
                 qPrintable(r.errText()));
    }
    // --json belongs to --status and --forecast only.
    r = cli::run({QStringLiteral("--json"), QStringLiteral("--retry"), QStringLiteral("1")}, env);
    // --json together with --retry is refused with the same exit code.
    QCOMPARE(r.exitCode, 2);
}

// The server drops the web's connection (a restarted database, a network that broke): the page
// asked at that moment gets 503 with the reason, and the very next request of any data page
// works again, without waiting for the status page to notice.
void TestWebData::pagesComeBackAfterTheConnectionDropped() {
    ZR_REQUIRE_DB(TestDatabase::Kind::Postgres);
    Web web(TestDatabase::Kind::Postgres, at(QDate(2026, 3, 20), 12, 0));
    QCOMPARE(Api::sentLog(web.get(QStringLiteral("/api/gonderilenler")), *web.context).status, 200);
    // The second connection ends every other session on the same database, the web's own
    // connection included.
    TDM1 other;
    QVERIFY2(other.connectTo(web.config.database), qPrintable(other.connectError()));
    const auto dropWebConnection = [&] {
        other.readAll(
            QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                           "current_database() AND pid <> pg_backend_pid()"));
    };

    struct Page {
        const char* name;
        std::function<WebResponse()> ask;
    };
    const QList<Page> pages{
        {"gonderilenler",
         [&] { return Api::sentLog(web.get(QStringLiteral("/api/gonderilenler")), *web.context); }},
        {"kuyruk",
         [&] { return Api::queue(web.get(QStringLiteral("/api/kuyruk")), *web.context); }},
        {"yaklasan",
         [&] { return Api::forecast(web.get(QStringLiteral("/api/yaklasan")), *web.context); }},
        {"ayarlar",
         [&] { return Api::settings(web.get(QStringLiteral("/api/ayarlar")), *web.context); }},
    };
    // Before each page the web's connection is dropped. The first request must answer 503 with a
    // reason, and the next request must succeed.
    for (const Page& page : pages) {
        dropWebConnection();
        const WebResponse dropped = page.ask();
        QVERIFY2(dropped.status == 503, page.name);
        QVERIFY2(!Web::json(dropped).value(QStringLiteral("error")).toString().isEmpty(),
                 page.name);
        const WebResponse again = page.ask();
        QVERIFY2(again.status == 200, qPrintable(QString::fromLatin1(page.name) + QLatin1Char(' ') +
                                                 QString::fromUtf8(again.body)));
    }
}

QTEST_GUILESS_MAIN(TestWebData)
#include "test_web_data.moc"
