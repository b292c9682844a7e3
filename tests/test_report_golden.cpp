#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>

#include "data/DataModule.h"
#include "helpers/Clock.h"
#include "helpers/RegionalFormat.h"
#include "report/BalanceReport.h"
#include "report/DeclarationReport.h"
#include "support/TestDatabase.h"

// Whole balance lists of one temporary import and one temporary export, built from a small
// customs database exactly as a deadline notice builds them, compared byte for byte with the
// reviewed documents in tests/golden. Both servers must give the same bytes.
//
// The import exercises: an item without closings (and a 50-character description), an item
// closed exactly by an alternative closing and a movement (money that a double would not close),
// a cancelled, an unregistered and another firm's declaration left out, an item over-closed with
// a unit code the unit table lacks, the two halfway unit values, the floating-point remainder
// and a zero quantity; a firm name with Turkish letters, "&", "<" and a character outside
// Windows-1254. The export exercises: an empty firm name, a missing registration date, closings
// under both export regimes with an import-regime and another firm's declaration left out, an
// alternative closing without a weight, an unknown customs office and a customs office name with
// "&" and "<".
namespace {

const char* const kKodlar[] = {
    "INSERT INTO ULKELER (KODU, ADI) VALUES ('DE', 'ALMANYA')",
    "INSERT INTO ULKELER (KODU, ADI) VALUES ('IT', 'İTALYA')",
    "INSERT INTO ULKELER (KODU, ADI) VALUES ('TR', 'TÜRKİYE')",
    "INSERT INTO OLCUBIRIMLERI (KODU, ADI) VALUES ('C62', 'ADET')",
    "INSERT INTO OLCUBIRIMLERI (KODU, ADI) VALUES ('KGM', 'KİLOGRAM')",
    "INSERT INTO GUMRUKLER (KODU, ADI) VALUES ('340100', 'Halkalı Gümrük Müdürlüğü')",
    "INSERT INTO GUMRUKLER (KODU, ADI) VALUES ('341000', 'Ambarlı & <Kumport> Gümrük Md.')",
    "INSERT INTO ADRES (ADRESID, ADI) VALUES (10, 'Şükrü Çığ Dış Ticaret ✓ Ltd. Şti.')",
    "INSERT INTO ADRES (ADRESID, ADI) VALUES (11, 'Tedarikçi GmbH')",
    "INSERT INTO ADRES (ADRESID, ADI) VALUES (21, 'Alıcı S.p.A.')",
};

const char* const kDosyalar =
    "INSERT INTO DOSYALAR (DOSYAID, DOSYAYIL, DOSYANO, ALICIADRESID, GONDERICIADRESID, TESCILNO, "
    "TESCILTARIHI, REJIMKODU, GONDERILENGUMRUKKODU, BEYANNAMEIPTAL) VALUES ";
const char* const kKalemler =
    "INSERT INTO KALEMLER (KALEMID, DOSYAID, KALEMSIRANO, GTIP, TICARITANIMI, BRUTAGIRLIK, "
    "NETAGIRLIK, FATURATUTARI, FATURADK, MIKTAR31, OLCUBIRIMI31, MENSEIULKEKODU, GIKALEMID) "
    "VALUES ";
const char* const kAlternatif =
    "INSERT INTO GECICIALTERNATIF (KALEMID, GONDERILENGUMRUKKODU, TESCILNO, TESCILTARIHI, "
    "MIKTAR31, OLCUBIRIMI31, FATURATUTARI, FATURADK, NETAGIRLIK, TICARITANIMI) VALUES ";

const char* const kIthalat[] = {
    // The temporary import of firm 10 and its items.
    "(100, 2024, 15, 10, 11, '24340100IM000123', '2024-01-15 00:00:00', '5300', '340100', 0)",
    "K(1001, 100, 1, '847130000000', 'DİZÜSTÜ BİLGİSAYAR 15,6 İNÇ EKRANLI ŞARJ ÜNİTELİ X', 14, "
    "12.5, 100, 'EUR', 3, 'C62', 'DE', NULL)",
    "K(1002, 100, 2, '730410100000', 'ÇELİK BORU', 210, 200, 1000.30, 'USD', 10, 'KGM', 'IT', "
    "NULL)",
    "K(1003, 100, 3, '392690970000', 'PLASTİK APARAT', 11, 10, 50, 'EUR', 5, 'XYZ', 'TR', NULL)",
    "K(1004, 100, 4, '960810000000', 'TÜKENMEZ KALEM', 1, 1, 0.01, 'EUR', 8, 'C62', 'DE', NULL)",
    "K(1005, 100, 5, '960820000000', 'KEÇE UÇLU KALEM', 1, 1, 0.03, 'EUR', 8, 'C62', 'DE', NULL)",
    "K(1006, 100, 6, '252010000000', 'ALÇI TAŞI', 0.40, 0.30, 30, 'EUR', 0.30, 'KGM', 'TR', "
    "NULL)",
    "K(1007, 100, 7, '940360100000', 'AHŞAP MASA', 50, 45, 900, 'EUR', 0, 'C62', 'IT', NULL)",
    // Its re-export, registered, with a time of day on the registration date.
    "(201, 2024, 40, 11, 10, '24340100EX000201', '2024-02-03 14:30:00', '3153', '341000', 0)",
    "K(2011, 201, 1, '730410100000', 'ÇELİK BORU', 130, 120, 600.20, 'USD', 6, 'KGM', 'IT', "
    "1002)",
    "K(2013, 201, 2, '392690970000', 'PLASTİK APARAT', 15, 14, 70, 'EUR', 7, 'XYZ', 'TR', 1003)",
    "K(2016, 201, 3, '252010000000', 'ALÇI TAŞI', 0.25, 0.20, 20, 'EUR', 0.20, 'KGM', 'TR', "
    "1006)",
    // Left out: cancelled, not registered, another firm's.
    "(202, 2024, 41, 11, 10, '24340100EX000202', '2024-02-04 00:00:00', '3153', '340100', 1)",
    "K(2021, 202, 1, '730410100000', 'ÇELİK BORU', 1, 1, 1, 'USD', 1, 'KGM', 'IT', 1002)",
    "(203, 2024, 42, 11, 10, '', NULL, '3153', '340100', 0)",
    "K(2031, 203, 1, '730410100000', 'ÇELİK BORU', 1, 1, 1, 'USD', 1, 'KGM', 'IT', 1002)",
    "(204, 2024, 43, 10, 11, '24340100EX000204', '2024-02-05 00:00:00', '3153', '340100', 0)",
    "K(2041, 204, 1, '730410100000', 'ÇELİK BORU', 1, 1, 1, 'USD', 1, 'KGM', 'IT', 1002)",
    // Alternative closings, listed before the movements of their item.
    "A(1002, '340100', '24340100IM009999', '2024-02-01 00:00:00', 4, 'KGM', 400.10, 'USD', 80, "
    "'ÇELİK BORU')",
    "A(1006, '340100', '24340100IM009998', '2024-02-05 00:00:00', 0.10, 'KGM', 10, 'EUR', 0.10, "
    "'ALÇI TAŞI')",
};

const char* const kIhracat[] = {
    // The temporary export of firm 20, which has no address row.
    "(300, 2024, 60, 21, 20, '24341000EX000300', NULL, '2300', '341000', 0)",
    "K(3001, 300, 1, '820730100000', 'KALIP & APARAT <YEDEK PARÇA>', 120, 100, 2500, 'EUR', 4, "
    "'C62', 'TR', NULL)",
    "K(3002, 300, 2, '841810200000', 'BUZDOLABI', 60, 55.5, 1200, 'USD', 2, 'C62', 'TR', NULL)",
    // Re-imports of firm 20 under both export regimes.
    "(401, 2024, 70, 20, 21, '24341000IM000401', '2024-02-10 00:00:00', '4021', '341000', 0)",
    "K(4011, 401, 1, '820730100000', 'KALIP', 30, 25, 600, 'EUR', 1, 'C62', 'TR', 3001)",
    "(402, 2024, 71, 20, 21, '24341000IM000402', '2024-02-20 09:15:00', '4023', '999999', 0)",
    "K(4021, 402, 1, '841810200000', 'BUZDOLABI', 60, 55.5, 1200, 'USD', 2, 'C62', 'TR', 3002)",
    // Left out: closes an import regime; another firm's.
    "(403, 2024, 72, 20, 21, '24341000IM000403', '2024-02-21 00:00:00', '4053', '341000', 0)",
    "K(4031, 403, 1, '820730100000', 'KALIP', 1, 1, 1, 'EUR', 1, 'C62', 'TR', 3001)",
    "(404, 2024, 73, 21, 20, '24341000IM000404', '2024-02-22 00:00:00', '4021', '341000', 0)",
    "K(4041, 404, 1, '820730100000', 'KALIP', 1, 1, 1, 'EUR', 1, 'C62', 'TR', 3001)",
    "A(3001, '341000', '24341000IM009997', '2024-01-30 00:00:00', 1, 'C62', 500, 'EUR', NULL, "
    "'KALIP')",
};

void fill(const TDM1& dm) {
    for (const char* s : kKodlar) dm.exec(QString::fromUtf8(s));
    auto rows = [&dm](const auto& list) {
        for (const char* s : list) {
            const QString row = QString::fromUtf8(s);
            if (row.startsWith(QLatin1Char('K')))
                dm.exec(QString::fromUtf8(kKalemler) + row.mid(1));
            else if (row.startsWith(QLatin1Char('A')))
                dm.exec(QString::fromUtf8(kAlternatif) + row.mid(1));
            else
                dm.exec(QString::fromUtf8(kDosyalar) + row);
        }
    };
    rows(kIthalat);
    rows(kIhracat);
}

}  // namespace

class TestReportGolden : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RegionalFormat::instance().configure(QStringLiteral("tr_TR")); }

    void document_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("golden");
        QTest::addColumn<int>("dosyaId");
        QTest::addColumn<BeyannameTuru>("kind");
        QTest::addColumn<int>("companyId");
        QTest::addColumn<QString>("tescilNo");
        QTest::addColumn<QDateTime>("tescilTarihi");
        QTest::addColumn<QDateTime>("periodEnd");

        for (const char* db : {"sqlite", "postgres"}) {
            QTest::addRow("%s temporary import", db)
                << db << "gecici_ithalat.html" << 100 << BeyannameTuru::TemporaryImport << 10
                << "24340100IM000123" << QDateTime(QDate(2024, 1, 15), QTime(0, 0))
                << QDateTime(QDate(2024, 3, 11), QTime(12, 0));
            QTest::addRow("%s temporary export", db)
                << db << "gecici_ihracat.html" << 300 << BeyannameTuru::TemporaryExport << 20
                << "24341000EX000300" << QDateTime() << QDateTime(QDate(2024, 3, 7), QTime(0, 0));
        }
    }

    void document() {
        QFETCH(QString, db);
        QFETCH(QString, golden);
        QFETCH(int, dosyaId);
        QFETCH(BeyannameTuru, kind);
        QFETCH(int, companyId);
        QFETCH(QString, tescilNo);
        QFETCH(QDateTime, tescilTarihi);
        QFETCH(QDateTime, periodEnd);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));

        const QString path = QFINDTESTDATA(QStringLiteral("golden/") + golden);
        QVERIFY2(!path.isEmpty(), qPrintable(golden));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray expected = f.readAll();

        TestDatabase tdb(TestDatabase::kindFromName(db));
        const std::unique_ptr<TDM1> dm = tdb.open();
        QVERIFY(dm);
        fill(*dm);

        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(*dm, clock);
        WatchedDeclaration b;
        b.dosyaId = dosyaId;
        b.kind = kind;
        b.companyId = companyId;
        b.tescilNo = tescilNo;
        b.tescilTarihi = tescilTarihi;
        b.periodEnd = periodEnd;
        DeclarationReport::build(r, *dm, clock.today(), b);
        const QByteArray actual = r.fileContent();

        if (actual != expected) {
            // Leave the produced document beside the temporary files for a diff.
            const QString output =
                QDir::temp().filePath(QStringLiteral("%1.%2.actual").arg(golden, db));
            QFile o(output);
            if (o.open(QIODevice::WriteOnly)) o.write(actual);
            const QList<QByteArray> g = actual.split('\n');
            const QList<QByteArray> e = expected.split('\n');
            int i = 0;
            while (i < g.size() && i < e.size() && g.at(i) == e.at(i)) ++i;
            QFAIL(qPrintable(
                QStringLiteral("line %1 differs (produced document: %2)\n"
                               "  produced: %3\n  expected: %4")
                    .arg(i + 1)
                    .arg(output, QString::fromLatin1(g.value(i)), QString::fromLatin1(e.value(i)))));
        }
    }
};

QTEST_GUILESS_MAIN(TestReportGolden)
#include "test_report_golden.moc"
