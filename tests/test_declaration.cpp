/*
 * Checks that WatchedDeclaration::read decodes a row of its own open-records statement the same
 * way on SQLite and PostgreSQL. Each data row inserts a DOSYALAR file (unless the regime is null)
 * and a GECICI record under fresh keys. It then narrows openRecordsQuery() to that one record with
 * an extra GECICIID condition and compares each decoded field against the expected kind, company,
 * period end and days left as of kBugun. Databases are opened on first use per server name and
 * kept for the whole run, so every row must use keys of its own.
 */
#include <QSqlRecord>
#include <QTest>
#include <map>
#include <memory>

#include "data/DataModule.h"
#include "declaration/WatchedDeclaration.h"
#include "support/TestDatabase.h"

// A declaration under watch as the scan, the balance list and the notice mail see it: decoded
// from a row of the open-records statement as each server delivers it.
namespace {

// Builds a local date-time on the whole hour, so minutes and seconds are zero and the periodEnd
// comparisons are exact.
QDateTime at(int y, int m, int d, int h = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, 0));
}

// Fixed today passed to read(); daysLeft is counted from it, so an end 7 days later gives 7.
const QDate kBugun(2026, 3, 10);
// A null QVariant that still carries the QString type; bound as a parameter it leaves the date
// column NULL.
const QVariant kYok(QMetaType::fromType<QString>());

}  // namespace

class DeclarationTest : public QObject {
    Q_OBJECT

    std::map<QString, std::pair<std::unique_ptr<TestDatabase>, std::unique_ptr<TDM1>>> dbs_;
    // Shared by all rows and both servers. Each row takes the next id, uses id + 1000 as DOSYANO
    // and id + 5000 as GECICIID, so rows written into the same long-lived database never collide.
    int nextId_ = 100;

    // Opens the named server's test database the first time it is asked for and returns the same
    // module afterwards. If open() gives null the entry stays empty and the next call tries again.
    TDM1* dm(const QString& name) {
        auto& e = dbs_[name];
        if (!e.second) {
            e.first = std::make_unique<TestDatabase>(TestDatabase::kindFromName(name));
            e.second = e.first->open();
        }
        return e.second.get();
    }

private slots:
    void decodedOnce_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QVariant>("rejimKodu");  // null: the record has no declaration file
        QTest::addColumn<QVariant>("sureBitis");
        QTest::addColumn<QVariant>("ekSureBitis");
        QTest::addColumn<BeyannameTuru>("kind");
        QTest::addColumn<int>("company");
        QTest::addColumn<QDateTime>("periodEnd");
        QTest::addColumn<int>("day");

        // Default main end date: 7 days after kBugun.
        const QVariant son(at(2026, 3, 17));
        for (const char* db : {"sqlite", "postgres"}) {
            // The customer of an import is its consignee (ALICIADRESID 7), of an export its
            // consignor (GONDERICIADRESID 8).
            QTest::addRow("%s import", db)
                << db << QVariant(QStringLiteral("5300")) << son << kYok
                << BeyannameTuru::TemporaryImport << 7 << at(2026, 3, 17) << 7;
            QTest::addRow("%s export 21", db)
                << db << QVariant(QStringLiteral("2100")) << son << kYok
                << BeyannameTuru::TemporaryExport << 8 << at(2026, 3, 17) << 7;
            QTest::addRow("%s export 23", db)
                << db << QVariant(QStringLiteral("2300")) << son << kYok
                << BeyannameTuru::TemporaryExport << 8 << at(2026, 3, 17) << 7;
            // With both dates set the extension end is used even though it ends before the main
            // end. Three days before kBugun gives -3.
            QTest::addRow("%s extension ends earlier", db)
                << db << QVariant(QStringLiteral("5300")) << QVariant(at(2026, 3, 20))
                << QVariant(at(2026, 3, 7)) << BeyannameTuru::TemporaryImport << 7 << at(2026, 3, 7)
                << -3;
            // An end twelve hours before kBugun begins is expected to give 0, not -1, so a part
            // day before kBugun does not count as a whole day.
            QTest::addRow("%s noon yesterday", db)
                << db << QVariant(QStringLiteral("2100")) << QVariant(at(2026, 3, 9, 12)) << kYok
                << BeyannameTuru::TemporaryExport << 8 << at(2026, 3, 9, 12) << 0;
            // A regime that is neither import nor export decodes as Other, and companyId stays 0.
            QTest::addRow("%s other regime", db)
                << db << QVariant(QStringLiteral("4000")) << son << kYok << BeyannameTuru::Other
                << 0 << at(2026, 3, 17) << 7;
            // The record has no file row, yet rows.size() must still be 1, so the statement
            // returns GECICI records whose file is absent.
            QTest::addRow("%s no declaration file", db)
                << db << QVariant() << son << kYok << BeyannameTuru::Other << 0 << at(2026, 3, 17)
                << 7;
            // Neither date is set: periodEnd is an invalid QDateTime and daysLeft is 0.
            QTest::addRow("%s no end", db) << db << QVariant(QStringLiteral("5300")) << kYok << kYok
                                           << BeyannameTuru::TemporaryImport << 7 << QDateTime() << 0;
        }
        // Only SQLite can hold an empty text in a date column: it counts as no extension.
        QTest::newRow("sqlite empty extension")
            << "sqlite" << QVariant(QStringLiteral("5300")) << son << QVariant(QStringLiteral(""))
            << BeyannameTuru::TemporaryImport << 7 << at(2026, 3, 17) << 7;
    }

    void decodedOnce() {
        QFETCH(QString, db);
        QFETCH(QVariant, rejimKodu);
        QFETCH(QVariant, sureBitis);
        QFETCH(QVariant, ekSureBitis);
        QFETCH(BeyannameTuru, kind);
        QFETCH(int, company);
        QFETCH(QDateTime, periodEnd);
        QFETCH(int, day);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        TDM1* d = dm(db);
        QVERIFY(d);

        const int id = ++nextId_;
        // A null regime in the data row means no DOSYALAR row is inserted at all.
        const bool hasFile = !rejimKodu.isNull();
        if (hasFile)
            d->exec(
                QStringLiteral(
                    "INSERT INTO DOSYALAR (DOSYAID, DOSYAYIL, DOSYANO, ALICIADRESID, "
                    "GONDERICIADRESID, TESCILNO, TESCILTARIHI, REJIMKODU, BEYANNAMEOLUSTURAN, "
                    "BEYANNAMETESCILALAN, BEYANNAMEIPTAL) VALUES (?, 2026, ?, 7, 8, ?, ?, ?, "
                    "3, 4, 0)"),
                {id, id + 1000, QStringLiteral("26340100IM%1").arg(id), at(2026, 1, 5), rejimKodu});
        // The GECICI record is always inserted and points at id even when no file row exists.
        d->exec(QStringLiteral("INSERT INTO GECICI (GECICIID, DOSYAID, SUREBITISTARIHI, "
                               "EKSUREBITISTARIHI, KAPATILDI) VALUES (?, ?, ?, ?, 0)"),
                {id + 5000, id, sureBitis, ekSureBitis});

        // The appended AND condition narrows the result to this row's record among those left by
        // earlier rows on the same database.
        const QList<QSqlRecord> rows = d->readAll(
            WatchedDeclaration::openRecordsQuery() + QStringLiteral("\nAND G.GECICIID = ?"),
            {id + 5000});
        QCOMPARE(rows.size(), 1);
        const WatchedDeclaration b = WatchedDeclaration::read(rows.first(), kBugun);

        QCOMPARE(b.kind, kind);
        // temporary() is true for both temporary kinds and false only for Other.
        QCOMPARE(b.temporary(), kind != BeyannameTuru::Other);
        QCOMPARE(b.companyId, company);
        QCOMPARE(b.periodEnd, periodEnd);
        QCOMPARE(b.daysLeft, day);
        QCOMPARE(b.geciciId, id + 5000);
        // For the no-file row the null variant's toString() is empty, so the decoded regime must
        // be empty too.
        QCOMPARE(b.rejimKodu, rejimKodu.toString());
        if (hasFile) {
            QCOMPARE(b.dosyaId, id);
            QCOMPARE(b.dosyaYil, 2026);
            QCOMPARE(b.dosyaNo, id + 1000);
            QCOMPARE(b.tescilNo, QStringLiteral("26340100IM%1").arg(id));
            QCOMPARE(b.tescilTarihi, at(2026, 1, 5));
            QCOMPARE(b.beyannameOlusturan, 3);
            QCOMPARE(b.beyannameTescilAlan, 4);
        } else {
            // The file's columns come back NULL: no id, number, date or user to act on.
            QCOMPARE(b.dosyaId, 0);
            QCOMPARE(b.tescilNo, QString());
            QVERIFY(!b.tescilTarihi.isValid());
            QCOMPARE(b.beyannameOlusturan, 0);
        }
    }
};

QTEST_GUILESS_MAIN(DeclarationTest)
#include "test_declaration.moc"
