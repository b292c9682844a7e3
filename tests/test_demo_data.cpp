// The demo sample and the data generator: what the deadline scan and the queue will find in
// them, and that the generator is repeatable and consistent.
#include <QSqlRecord>
#include <QtTest>

#include "data/DataModule.h"
#include "demo/DemoData.h"
#include "data/SqlValue.h"
#include "support/TestDatabase.h"

namespace {
// Fixed today handed to the sample loader and the generator; the day counts checked below are
// measured from it.
const QDate kBugun(2024, 6, 15);

// The items of registered, not cancelled declarations of the firm that close one item, with
// the filter the deadline scan uses.
int closerCount(const TDM1& dm, bool isImport, int company, int itemId) {
    // For an import a closer is a declaration sent by the firm whose regime has "53" at characters
    // 3-4. For an export it is one received by the firm with "21" or "23" there. SUBSTRING is
    // 1-based, so for "2153" it reads "53".
    const QString filter =
        isImport
            ? QStringLiteral("WHERE D.GONDERICIADRESID = %1 AND SUBSTRING(D.REJIMKODU,3,2) = '53'")
                  .arg(company)
            : QStringLiteral(
                  "WHERE D.ALICIADRESID = %1 AND (SUBSTRING(D.REJIMKODU,3,2) = '21' OR "
                  "SUBSTRING(D.REJIMKODU,3,2) = '23') ")
                  .arg(company);
    // Counts rows, not distinct files. The WHERE condition on K turns the LEFT JOIN into an inner
    // one, so files without items never count.
    return dm
        .readAll(QStringLiteral("SELECT D.DOSYAID FROM DOSYALAR AS D LEFT JOIN KALEMLER AS K ON "
                                "K.DOSYAID = D.DOSYAID ") +
                 filter +
                 QStringLiteral(
                     " AND K.GIKALEMID = %1  AND D.TESCILNO <> ''  AND D.BEYANNAMEIPTAL <> 1 ")
                     .arg(itemId))
        .size();
}

// Flattens each row of the listed tables into "TABLE:v1|v2|..." strings, so two databases can be
// compared as string lists. The fixed table order and ORDER BY 1 make the order depend only on the
// data.
QStringList dumpRows(const TDM1& dm) {
    QStringList out;
    for (const char* t :
         {"ADRES", "KULLANICI", "DOSYALAR", "KALEMLER", "GECICI", "GECICIALTERNATIF", "MESAJPLAN",
          "EPOSTAQUE", "GUMRUKLER", "ULKELER", "OLCUBIRIMLERI"})
        for (const QSqlRecord& r : dm.readAll(
                 QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QString::fromLatin1(t)))) {
            QStringList d;
            for (int i = 0; i < r.count(); ++i) d << SqlValue::text(r.value(i));
            out << QString::fromLatin1(t) + QLatin1Char(':') + d.join(QLatin1Char('|'));
        }
    return out;
}

// Reads the first column of the first row as an integer. first() needs at least one row, which
// COUNT(*) and MAX always return.
qint64 count(const TDM1& dm, const QString& sql) {
    return SqlValue::integer(dm.readAll(sql).first().value(0));
}
}  // namespace

class TestDemoData : public QObject {
    Q_OBJECT

private slots:
    void sampleHasDueNoticesAndQueue_data() { addDatabaseRows(); }
    void sampleHasDueNoticesAndQueue();
    void generatorIsRepeatable();
    void generatorRowsAreConsistent_data() { addDatabaseRows(); }
    void generatorRowsAreConsistent();
};

// Loads the fixed sample and checks what the deadline scan and the queue will find: open records,
// the notice plan, the sending switch, addresses, closing items and the queued mails.
void TestDemoData::sampleHasDueNoticesAndQueue() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    DemoData::loadSample(*dm, kBugun);

    QList<int> days;
    for (const QSqlRecord& r :
         dm->readAll(QStringLiteral("SELECT G.SUREBITISTARIHI, G.EKSUREBITISTARIHI FROM GECICI AS "
                                    "G LEFT JOIN DOSYALAR AS D "
                                    "ON G.DOSYAID = D.DOSYAID WHERE G.KAPATILDI = 0"))) {
        // The extension end is used when it is set, otherwise the main end.
        const QDateTime son =
            r.isNull(1) ? SqlValue::dateTime(r.value(0)) : SqlValue::dateTime(r.value(1));
        // Whole calendar days from kBugun: an end three days later gives 3.
        days << int(kBugun.daysTo(son.date()));
    }
    std::sort(days.begin(), days.end());
    // The 40-day record has no matching entry in the plan checked next.
    QCOMPARE(days, (QList<int>{-3, 0, 7, 40}));
    QList<int> plan;
    for (const QSqlRecord& r : dm->readAll(QStringLiteral(
             "SELECT KACGUNKALA FROM MESAJPLAN WHERE KONUTURU = 0 ORDER BY KACGUNKALA")))
        plan << int(SqlValue::integer(r.value(0)));
    QCOMPARE(plan, (QList<int>{-3, 0, 7}));
    // The single settings value that switches on the sending of notice mails must be 1.
    QCOMPARE(count(*dm, QStringLiteral("SELECT GECICIMAILGONDERIMACIK FROM SABITLER")), 1);
    QCOMPARE(dm->readAll(QStringLiteral("SELECT EPOSTA FROM KULLANICI WHERE LOGONADI = 'YONETICI'"))
                 .first()
                 .value(0)
                 .toString(),
             QStringLiteral("yonetici@ornekmusavirlik.com.tr"));
    // Every user and every firm needs a mail address. None may be NULL or blank.
    QCOMPARE(count(*dm, QStringLiteral(
                           "SELECT COUNT(*) FROM KULLANICI WHERE EPOSTA IS NULL OR EPOSTA = ''")),
             0);
    QCOMPARE(
        count(*dm,
             QStringLiteral(
                 "SELECT COUNT(*) FROM ADRES WHERE ILGILIEPOSTA IS NULL OR ILGILIEPOSTA = ''")),
        0);

    // Import item 1 (firm 1): one registered re-export counts, the cancelled one does not.
    QCOMPARE(closerCount(*dm, true, 1, 1), 1);
    // Export item 4 (firm 3): the registered re-import counts; item 5's is not registered yet.
    QCOMPARE(closerCount(*dm, false, 3, 4), 1);
    QCOMPARE(closerCount(*dm, false, 3, 5), 0);
    // Item 2 also has one row in the alternative closing table.
    QCOMPARE(count(*dm, QStringLiteral("SELECT COUNT(*) FROM GECICIALTERNATIF WHERE KALEMID = 2")),
             1);

    QCOMPARE(count(*dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")), 3);
    // Picks the queued mail that has a second attachment; first() relies on there being at least
    // one.
    const QSqlRecord second =
        dm->readAll(QStringLiteral(
                        "SELECT EKI1ADI, EKI1, EKI2ADI, EKI2 FROM EPOSTAQUE WHERE EKI2ADI <> ''"))
            .first();
    QCOMPARE(second.value(0).toString(), QStringLiteral("fatura.txt"));
    QCOMPARE(second.value(2).toString(), QStringLiteral("çeki listesi.csv"));
    // EKI2 holds the attachment's content itself, checked here through a word it contains.
    QVERIFY(second.value(3).toString().contains(QStringLiteral("Ağırlık")));

    // Keys go on from the sample's own: the customs program can add rows afterwards.
    dm->exec(
        QStringLiteral("INSERT INTO EPOSTAQUE (KIMEGIDECEK, KONU) VALUES ('a@b.com.tr', 'yeni')"));
    // A MAX of 4 after this insert means the new row took the key after the sample's highest.
    QCOMPARE(count(*dm, QStringLiteral("SELECT MAX(EPOSTAQUEID) FROM EPOSTAQUE")), 4);
}

// Two runs with seed 7 must give identical dumps and seed 8 a different one. Each run uses its own
// SQLite database so no run sees another's rows.
void TestDemoData::generatorIsRepeatable() {
    TestDatabase a(TestDatabase::Kind::Sqlite), b(TestDatabase::Kind::Sqlite),
        c(TestDatabase::Kind::Sqlite);
    auto da = a.open(), dbm = b.open(), dc = c.open();
    QVERIFY(da && dbm && dc);
    // The second argument is the number of GECICI records, as the 300 check in the next test
    // shows.
    DemoData::generate(*da, 7, 150, kBugun);
    DemoData::generate(*dbm, 7, 150, kBugun);
    DemoData::generate(*dc, 8, 150, kBugun);
    const QStringList first = dumpRows(*da);
    QCOMPARE(dumpRows(*dbm), first);
    QVERIFY(dumpRows(*dc) != first);
}

// Generates 300 records with seed 42 and checks that the rows refer to each other in the way the
// deadline scan's filters expect.
void TestDemoData::generatorRowsAreConsistent() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    DemoData::generate(*dm, 42, 300, kBugun);

    QCOMPARE(count(*dm, QStringLiteral("SELECT COUNT(*) FROM GECICI")), 300);
    // The LEFT JOIN with D.DOSYAID IS NULL finds records whose file row is absent; there must be
    // none.
    QCOMPARE(count(*dm, QStringLiteral("SELECT COUNT(*) FROM GECICI G LEFT JOIN DOSYALAR D ON "
                                      "G.DOSYAID = D.DOSYAID WHERE D.DOSYAID IS NULL")),
             0);
    QVERIFY(count(*dm, QStringLiteral("SELECT COUNT(*) FROM DOSYALAR WHERE REJIMKODU = '5300'")) >
            0);
    QVERIFY(count(*dm, QStringLiteral(
                          "SELECT COUNT(*) FROM DOSYALAR WHERE REJIMKODU IN ('2100', '2300')")) >
            0);
    QVERIFY(count(*dm, QStringLiteral("SELECT COUNT(*) FROM GECICIALTERNATIF")) > 0);
    QVERIFY(count(*dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")) >= 3);
    QCOMPARE(
        count(*dm, QStringLiteral("SELECT COUNT(*) FROM KULLANICI WHERE LOGONADI = 'YONETICI'")), 1);

    // Every closing item points at an item of a temporary declaration, from a declaration of
    // the same firm whose regime follows from it: so the scan's filter finds each of them.
    const QList<QSqlRecord> closers = dm->readAll(QStringLiteral(
        "SELECT K.GIKALEMID, D.REJIMKODU, D.ALICIADRESID, D.GONDERICIADRESID, T.REJIMKODU, "
        "T.ALICIADRESID, T.GONDERICIADRESID FROM KALEMLER K JOIN DOSYALAR D ON D.DOSYAID = "
        "K.DOSYAID "
        "JOIN KALEMLER TK ON TK.KALEMID = K.GIKALEMID JOIN DOSYALAR T ON T.DOSYAID = TK.DOSYAID "
        "WHERE K.GIKALEMID IS NOT NULL"));
    QVERIFY(!closers.isEmpty());
    // The inner joins keep a row only when the named item and both declarations exist. Equal
    // counts mean no closing item points at an item that does not exist.
    QCOMPARE(
        qint64(closers.size()),
        count(*dm, QStringLiteral("SELECT COUNT(*) FROM KALEMLER WHERE GIKALEMID IS NOT NULL")));
    for (const QSqlRecord& r : closers) {
        const QString regime = r.value(1).toString();
        const QString temporaryRegime = r.value(4).toString();
        // mid(2, 2) is the same slice as SQL SUBSTRING(..., 3, 2). A "53" temporary must be closed
        // by an "xx53" regime, which matches closerCount's filter.
        QCOMPARE(regime.mid(2, 2), temporaryRegime.left(2));
        // For a "53" temporary, the closer's sender must be the temporary's receiver. Otherwise
        // the closer's receiver must be the temporary's sender. These are the firm columns
        // closerCount filters on.
        if (temporaryRegime.startsWith(QLatin1String("53")))
            QCOMPARE(r.value(3).toInt(), r.value(5).toInt());
        else
            QCOMPARE(r.value(2).toInt(), r.value(6).toInt());
    }
    // The identity counters went past the generated keys.
    dm->exec(QStringLiteral("INSERT INTO KALEMLER (DOSYAID) VALUES (1)"));
    dm->exec(QStringLiteral("INSERT INTO GECICIALTERNATIF (KALEMID) VALUES (1)"));
    dm->exec(QStringLiteral("INSERT INTO DOSYALAR (DOSYANO) VALUES (1)"));
}

QTEST_GUILESS_MAIN(TestDemoData)
#include "test_demo_data.moc"
