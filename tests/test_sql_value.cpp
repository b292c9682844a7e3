// Values as they come back from the drivers, and date-times as SQLite compares them.
#include <QSqlRecord>
#include <QtTest>

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "support/TestDatabase.h"

// The SqlValue readers are checked on what the SQLite and PostgreSQL drivers really return,
// together with SQLite's comparison of stored date-time texts.
class TestSqlValue : public QObject {
    Q_OBJECT

private slots:
    void storedDateTimeTextsRead_data();
    void storedDateTimeTextsRead();
    void sqliteBindsItsOwnDateTimeForm_data();
    void sqliteBindsItsOwnDateTimeForm();
    void hourlyWindowOnServerTime_data() { addDatabaseRows(); }
    void hourlyWindowOnServerTime();
    void numbersAndFlagsRead_data() { addDatabaseRows(); }
    void numbersAndFlagsRead();
};

// These are stored texts SqlValue::dateTime must read. Parts that are missing become zero, and an
// empty text gives an invalid QDateTime.
void TestSqlValue::storedDateTimeTextsRead_data() {
    QTest::addColumn<QString>("text");  // as another program may have stored it
    QTest::addColumn<QDateTime>("expected");
    const QDate day(2024, 3, 5);
    QTest::newRow("SQLite form") << "2024-03-05 14:30:07" << QDateTime(day, QTime(14, 30, 7));
    QTest::newRow("with T") << "2024-03-05T14:30:07" << QDateTime(day, QTime(14, 30, 7));
    QTest::newRow("fraction") << "2024-03-05 14:30:07.123" << QDateTime(day, QTime(14, 30, 7, 123));
    // A one-digit fraction is tenths: ".5" reads as 500 ms.
    QTest::newRow("T and short fraction")
        << "2024-03-05T14:30:07.5" << QDateTime(day, QTime(14, 30, 7, 500));
    QTest::newRow("no seconds") << "2024-03-05 14:30" << QDateTime(day, QTime(14, 30));
    // A date alone reads as midnight of that day.
    QTest::newRow("date only") << "2024-03-05" << QDateTime(day, QTime(0, 0));
    QTest::newRow("empty") << "" << QDateTime();
}

void TestSqlValue::storedDateTimeTextsRead() {
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    TestDatabase tdb(TestDatabase::Kind::Sqlite);
    auto dm = tdb.connectOnly();
    QVERIFY(dm);
    // connectOnly gives a bare connection, so a scratch table T is made. The text is bound as a
    // string and SQLite keeps it exactly as written.
    dm->exec(QStringLiteral("CREATE TABLE T (D datetime)"));
    dm->exec(QStringLiteral("INSERT INTO T VALUES (?)"), {text});
    const QVariant v = dm->readAll(QStringLiteral("SELECT D FROM T")).first().value(0);
    QCOMPARE(SqlValue::dateTime(v), expected);
    // A null variant also gives an invalid QDateTime.
    QCOMPARE(SqlValue::dateTime(QVariant()), QDateTime());
}

void TestSqlValue::sqliteBindsItsOwnDateTimeForm_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("stored");
    // 250 ms are dropped: the stored text has whole seconds only.
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 7, 250)))
                               << "2024-03-05 14:30:07";
    // A bound QDate is stored with a midnight time part.
    QTest::newRow("date") << QVariant(QDate(2024, 12, 31)) << "2024-12-31 00:00:00";
}

void TestSqlValue::sqliteBindsItsOwnDateTimeForm() {
    QFETCH(QVariant, value);
    QFETCH(QString, stored);
    TestDatabase tdb(TestDatabase::Kind::Sqlite);
    auto dm = tdb.connectOnly();
    QVERIFY(dm);
    dm->exec(QStringLiteral("CREATE TABLE T (D datetime)"));
    dm->exec(QStringLiteral("INSERT INTO T VALUES (?)"), {value});

    // The stored text has the form SQLite's datetime() function produces.
    QCOMPARE(dm->readAll(QStringLiteral("SELECT D FROM T")).first().value(0).toString(), stored);
    // SQLite's own functions give the same text, so comparisons in SQL hold.
    const QString same =
        QStringLiteral("SELECT COUNT(*) FROM T WHERE D = datetime('%1')").arg(stored);
    // The stored value equals the datetime() of its own text, so an equality test in SQL finds it.
    QCOMPARE(SqlValue::integer(dm->readAll(same).first().value(0)), 1);
    const QString after =
        QStringLiteral("SELECT COUNT(*) FROM T WHERE D < datetime('%1', '+1 second')")
            .arg(stored);
    // The value also sorts before the same time plus one second, so range tests in SQL order it
    // correctly.
    QCOMPARE(SqlValue::integer(dm->readAll(after).first().value(0)), 1);
    // A bound parameter compares the same way.
    QCOMPARE(SqlValue::integer(
                 dm->readAll(QStringLiteral("SELECT COUNT(*) FROM T WHERE D >= ?"), {value})
                     .first()
                     .value(0)),
             1);
}

// Three log rows are written at 30 minutes, 90 minutes and one day before now. The dialect's
// last-hour query must return only the 30-minute row, on SQLite and PostgreSQL alike.
void TestSqlValue::hourlyWindowOnServerTime() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    const QDateTime now = QDateTime::currentDateTime();
    const QList<QPair<QString, QDateTime>> records{
        {QStringLiteral("yarim.saat@ornek.com.tr"), now.addSecs(-30 * 60)},
        {QStringLiteral("bir.bucuk.saat@ornek.com.tr"), now.addSecs(-90 * 60)},
        {QStringLiteral("dun@ornek.com.tr"), now.addDays(-1)}};
    // Times are bound as QDateTime, the way the program writes GONDERIMZAMANI.
    for (const auto& [recipients, time] : records)
        dm->exec(QStringLiteral("INSERT INTO GIDENMESAJLOG (KONUTURU, KIMEGITTI, GONDERIMZAMANI) "
                                "VALUES (0, ?, ?)"),
                 {recipients, time});

    const QList<QSqlRecord> rows = dm->readAll(dm->dialect().lastHourQuery());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(QStringLiteral("KIMEGITTI")).toString(),
             QStringLiteral("yarim.saat@ornek.com.tr"));
    // The time written is read back as the same local time.
    const QVariant readBack =
        dm->readAll(QStringLiteral("SELECT GONDERIMZAMANI FROM GIDENMESAJLOG WHERE KIMEGITTI = ?"),
                    {QStringLiteral("dun@ornek.com.tr")})
            .first()
            .value(0);
    // The comparison is by formatted text to whole seconds, because the stored value keeps no
    // milliseconds (as sqliteBindsItsOwnDateTimeForm shows for SQLite).
    QCOMPARE(SqlValue::dateTime(readBack).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             now.addDays(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Decimal, NULL and integer columns must come back through SqlValue as plain numbers, and flag
// columns as booleans, with NULL read as 0 or false.
void TestSqlValue::numbersAndFlagsRead() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    dm->exec(
        QStringLiteral("INSERT INTO KALEMLER (NETAGIRLIK, FATURATUTARI, MIKTAR31, KALEMSIRANO) "
                       "VALUES (1234.56, 99999999.99, NULL, 7)"));
    const QSqlRecord k = dm->readAll(QStringLiteral("SELECT * FROM KALEMLER")).first();
    QCOMPARE(SqlValue::real(k.value(QStringLiteral("NETAGIRLIK"))), 1234.56);
    QCOMPARE(SqlValue::real(k.value(QStringLiteral("FATURATUTARI"))), 99999999.99);
    // MIKTAR31 was inserted as NULL and reads as 0.0.
    QCOMPARE(SqlValue::real(k.value(QStringLiteral("MIKTAR31"))), 0.0);
    QCOMPARE(SqlValue::integer(k.value(QStringLiteral("KALEMSIRANO"))), 7);
    // GIKALEMID is left out of the insert, and here it reads as 0.
    QCOMPARE(SqlValue::integer(k.value(QStringLiteral("GIKALEMID"))), 0);

    // Flags added by the upgrade: 1, 0 and null.
    const QSqlRecord s =
        dm->readAll(QStringLiteral("SELECT GECICIITHTESCILKONTROL, GECICIMAILGONDERIMACIK, "
                                   "ZORIREDERERVERSION FROM SABITLER"))
            .first();
    // Column 2 below is read both as a real and as an integer, and both readers agree on 10.
    QCOMPARE(SqlValue::boolean(s.value(0)), true);
    QCOMPARE(SqlValue::boolean(s.value(1)), false);
    QCOMPARE(SqlValue::real(s.value(2)), 10.0);
    QCOMPARE(SqlValue::integer(s.value(2)), 10);
    // A null variant is false.
    QCOMPARE(SqlValue::boolean(QVariant()), false);
}

QTEST_GUILESS_MAIN(TestSqlValue)
#include "test_sql_value.moc"
