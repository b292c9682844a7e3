// The hourly sending cap over the sent-message log, on SQLite and on PostgreSQL.

#include <QTest>

#include "console/Console.h"
#include "data/DataModule.h"
#include "helpers/Clock.h"
#include "mail/SettingsInput.h"
#include "rules/HourlyCap.h"
#include "support/TestDatabase.h"

namespace {

// The settings tab's inputs as the operator left them.
class Inputs final : public SettingsInput {
public:
    // Tests set this text before calling the cap; the other inputs return fixed values.
    QString hourlyMailCount;
    QString hostText() const override { return QString(); }
    QString portText() const override { return QStringLiteral("25"); }
    void setPortText(const QString&) override {}
    QString accountText() const override { return QString(); }
    QString passwordText() const override { return QString(); }
    QString testAddressText() const override { return QString(); }
    QString hourlyCapText() const override { return hourlyMailCount; }
};

// A log row sent `minutesAgo` minutes before the present time of the machine, which is also the
// database server's clock in these tests. KIMEGITTI "NULL" is stored as NULL.
void insertLogRow(const TDM1& dm, const QString& sentTo, double minutesAgo) {
    // A negative minutesAgo stamps the row in the future. For example, 1.5 minutes becomes -90000
    // ms.
    const QDateTime time =
        QDateTime::currentDateTime().addMSecs(static_cast<qint64>(-minutesAgo * 60'000));
    // The text "NULL" selects a typed null so the column really holds NULL, not those four
    // letters.
    const QVariant recipients = sentTo == QLatin1String("NULL")
                              ? QVariant(QMetaType::fromType<QString>())
                              : QVariant(sentTo);
    dm.exec(QStringLiteral("INSERT INTO GIDENMESAJLOG (KONUTURU,KACGUNKALA,MESAJTIPI,DOSYAID,KONU,"
                           "KIMEGITTI,GONDERIMZAMANI) VALUES (1,0,1,0,'Konu',?,?)"),
            {recipients, time});
}

}  // namespace

class TestHourlyCap : public QObject {
    Q_OBJECT

private slots:
    void addressesAreCounted_data();
    void addressesAreCounted();
    void capIsReachedAtLimit_data();
    void capIsReachedAtLimit();
    void capWindowIsTheLastHour_data() { addDatabaseRows(); }
    void capWindowIsTheLastHour();
    void capReportNamesTheLimit();
};

void TestHourlyCap::addressesAreCounted_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QStringList>("sentTo");  // one log row each, all within the hour
    QTest::addColumn<int>("count");
    // Each case runs on both servers, and the database name prefixed to the row name keeps the
    // names unique.
    for (const QString db : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        const QByteArray d = db.toLatin1();
        QTest::newRow(d + " virgul ve bosluk") << db << QStringList{"a@x.com, b@x.com"} << 2;
        QTest::newRow(d + " sonda virgul") << db << QStringList{"a@x.com,"} << 1;
        // Counting splits on commas and drops blank pieces: two commas give three empty pieces and
        // count 0.
        QTest::newRow(d + " yalniz virguller") << db << QStringList{",,"} << 0;
        QTest::newRow(d + " bos") << db << QStringList{""} << 0;
        QTest::newRow(d + " NULL") << db << QStringList{"NULL"} << 0;
        // Four comma pieces, two of them blank, count 2.
        QTest::newRow(d + " bosluklu parcalar") << db << QStringList{" , a@x.com ,  ,b@x.com"} << 2;
        // Counts add up across rows: 3 + 1 + 0 + 2 = 6.
        QTest::newRow(d + " satirlar toplanir")
            << db << QStringList{"a@x.com,b@x.com,c@x.com", "d@x.com", "NULL", "e@x.com, f@x.com"}
            << 6;
    }
}

void TestHourlyCap::addressesAreCounted() {
    QFETCH(QString, db);
    QFETCH(QStringList, sentTo);
    QFETCH(int, count);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    // Every row is stamped 10 minutes ago, well inside the hour.
    for (const QString& k : sentTo) insertLogRow(*dm, k, 10);

    SystemClock clock;
    Console console(clock);
    Inputs inputs;
    HourlyCap cap(*dm, console, inputs);
    // Starts at -1 so the comparison shows the call wrote the counter, since every expected count
    // is 0 or more.
    int counter = -1;
    // A cap one above the logged count is not reached, and the count is still reported through
    // counter.
    inputs.hourlyMailCount = QString::number(count + 1);
    QVERIFY(!cap.SonBirSaatteFazlaMesajVar(counter));
    QCOMPARE(counter, count);
    // The cap is reached, not exceeded, when the count equals it.
    inputs.hourlyMailCount = QString::number(count);
    QVERIFY(cap.SonBirSaatteFazlaMesajVar(counter));
    QCOMPARE(counter, count);
    QVERIFY(console.lines().isEmpty());  // the test itself writes nothing
}

void TestHourlyCap::capIsReachedAtLimit_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("capText");
    QTest::addColumn<int>("addressCount");  // addresses logged within the hour
    QTest::addColumn<bool>("reached");
    for (const QString db : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        const QByteArray d = db.toLatin1();
        // A cap of 0 or below counts as reached even with an empty log, since 0 addresses already
        // meet it.
        QTest::newRow(d + " sinir 0, log bos") << db << "0" << 0 << true;
        QTest::newRow(d + " eksi sinir") << db << "-5" << 0 << true;
        QTest::newRow(d + " altinda") << db << "3" << 2 << false;
        QTest::newRow(d + " esit") << db << "3" << 3 << true;
        QTest::newRow(d + " ustunde") << db << "3" << 4 << true;
        // Leading blanks are skipped when the cap text is read.
        QTest::newRow(d + " bastaki bosluk") << db << "  3" << 3 << true;
        // Blank or unreadable texts fall back to 80.
        QTest::newRow(d + " bos metin, 79") << db << "" << 79 << false;
        QTest::newRow(d + " bosluklar, 80") << db << "   " << 80 << true;
        // "12a" is not read as 12: with 79 addresses a cap of 12 would be reached, so false shows
        // the fallback of 80.
        QTest::newRow(d + " harfli, 79") << db << "12a" << 79 << false;
        QTest::newRow(d + " harfli, 80") << db << "abc" << 80 << true;
        // "3,5" also falls back to 80: a cap of 3 would be reached by 79 addresses.
        QTest::newRow(d + " ondalik, 79") << db << "3,5" << 79 << false;
    }
}

void TestHourlyCap::capIsReachedAtLimit() {
    QFETCH(QString, db);
    QFETCH(QString, capText);
    QFETCH(int, addressCount);
    QFETCH(bool, reached);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    // Ten addresses a row, the rest in one last row.
    for (int remaining = addressCount; remaining > 0; remaining -= 10) {
        QStringList addresses;
        for (int i = 0; i < qMin(remaining, 10); ++i) addresses << QStringLiteral("k%1@x.com").arg(i);
        insertLogRow(*dm, addresses.join(QStringLiteral(", ")), 5);
    }

    SystemClock clock;
    Console console(clock);
    Inputs inputs;
    inputs.hourlyMailCount = capText;
    HourlyCap cap(*dm, console, inputs);
    int counter = -1;
    QCOMPARE(cap.SonBirSaatteFazlaMesajVar(counter), reached);
    QCOMPARE(counter, addressCount);
    // Reading the cap leaves the operator's text unchanged in the input.
    QCOMPARE(inputs.hourlyMailCount, capText);
}

void TestHourlyCap::capWindowIsTheLastHour() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    // Exactly one hour before the moment the row is written is already outside the window by the
    // time the count runs; so are older rows. A row stamped slightly ahead still counts.
    insertLogRow(*dm, "eski@x.com", 24 * 60);
    insertLogRow(*dm, "a@x.com, b@x.com", 90);
    insertLogRow(*dm, "c@x.com", 61);
    insertLogRow(*dm, "tam-bir-saat@x.com", 60);
    insertLogRow(*dm, "d@x.com", 59);
    insertLogRow(*dm, "e@x.com,f@x.com", 1);
    insertLogRow(*dm, "ileri@x.com", -2);

    SystemClock clock;
    Console console(clock);
    Inputs inputs;
    // A cap of 80 is far above 4, so the call returns false.
    inputs.hourlyMailCount = QStringLiteral("80");
    HourlyCap cap(*dm, console, inputs);
    int counter = -1;
    QVERIFY(!cap.SonBirSaatteFazlaMesajVar(counter));
    QCOMPARE(counter, 4);
}

void TestHourlyCap::capReportNamesTheLimit() {
    // A fixed clock makes each console line's leading stamp predictable; only the text after "> "
    // is checked.
    FixedClock clock(QDateTime(QDate(2015, 12, 14), QTime(9, 5, 3)));
    Console console(clock);
    // A default-constructed data module: the report is built only from the count passed to it.
    TDM1 unconnected;
    Inputs inputs;
    HourlyCap cap(unconnected, console, inputs);
    cap.writeCapReport(83);

    const auto& lines = console.lines();
    QCOMPARE(lines.size(), 3);
    const QStringList texts{
        "Son bir saat içerisinde belirlenen limitlerin üzerinde mesaj gönderimi var!",
        "Belirli bir süre geçmeden yeni mesaj gönderilemez.",
        "Son 1 saat içerisinde gönderilen mesaj sayısı: 83"};
    // Two warning lines in red, then the count in black.
    const QList<Renk> colours{Renk::Red, Renk::Red, Renk::Black};
    for (int i = 0; i < 3; ++i) {
        // endsWith skips the stamped lead-in the console writes before "> ".
        QVERIFY2(lines[i].text.endsWith(QStringLiteral("> ") + texts[i]),
                 qPrintable(lines[i].text));
        QCOMPARE(lines[i].colour, colours[i]);
    }
}

QTEST_GUILESS_MAIN(TestHourlyCap)
#include "test_hourly_cap.moc"
