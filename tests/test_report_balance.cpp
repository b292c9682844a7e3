#include <QSqlField>
#include <QSqlRecord>
#include <QTest>
#include <memory>

#include "data/DataModule.h"
#include "data/Lookups.h"
#include "helpers/Clock.h"
#include "helpers/RegionalFormat.h"
#include "report/BalanceReport.h"
#include "report/DeclarationReport.h"
#include "support/TestDatabase.h"

// The balance list line by line: the frame, the header rows, the item blocks with their totals
// and balances, and the lookups the rows make. The whole documents are compared byte for byte
// in test_report_golden.
namespace {

const QString kPad = QStringLiteral("padding:.75pt .75pt .75pt .75pt'>");
const QString k120 = QStringLiteral("  <td width=\"120\" style='width:120;") + kPad;
const QString k120Orta =
    QStringLiteral("  <td width=\"120\" align=center style='width:120;") + kPad;
const QString k120Sag = QStringLiteral("  <td width=\"120\" align=right style='width:120;") + kPad;
const QString k240 = QStringLiteral("  <td width=\"240\" colspan=2 style='width:240;") + kPad;
const QString k240Orta =
    QStringLiteral("  <td width=\"240\" colspan=2 align=center style='width:240;") + kPad;
const QString k360 = QStringLiteral("  <td width=\"360\" colspan=3 style='width:360;") + kPad;
const QString k360Orta =
    QStringLiteral("  <td width=\"360\" colspan=3 align=center style='width:360;") + kPad;
const QString kTdSon = QStringLiteral("  </td>");
const QString kBos = QStringLiteral("    <p class=MsoNormal>&nbsp;</p>");

QString kalin(const QString& t) {
    return QStringLiteral("    <p class=MsoNormal><b>") + t + "</b></p>";
}
QString ortali(const QString& t) {
    return QStringLiteral("    <p class=MsoNormal align=center style='text-align:center'>") + t +
           "</p>";
}
QString ortaliKalin(const QString& t) {
    return QStringLiteral("    <p class=MsoNormal align=center style='text-align:center'><b>") + t +
           "</b></p>";
}
QString ortaliKalinEgik(const QString& t) {
    return QStringLiteral("    <p class=MsoNormal align=center style='text-align:center'><b><i>") +
           t + "</i></b></p>";
}
QString ortaliBaslik(const QString& t) {
    return QStringLiteral(
               "    <p class=MsoNormal align=center style='text-align:center'><b><u><i>") +
           t + "</i></u></b></p>";
}
QString sagda(const QString& t) {
    return QStringLiteral("    <p class=MsoNormal align=right style='text-align:right'>") + t +
           "</p>";
}
QString sagdaKalinEgik(const QString& t) {
    return QStringLiteral("    <p class=MsoNormal align=right style='text-align:right'><b><i>") +
           t + "</i></b></p>";
}

// A row of the items or closings queries, built by hand where no code lookup is needed.
QSqlRecord record(const QList<QPair<QString, QVariant>>& alanlar) {
    QSqlRecord r;
    for (const auto& [name, value] : alanlar) {
        QSqlField f(name, value.metaType());
        f.setValue(value);
        r.append(f);
    }
    return r;
}

QSqlRecord kalemKaydi(const QVariant& miktar, const QVariant& tutar, const QVariant& net,
                      const QString& description = QStringLiteral("MAL")) {
    return record({{"KALEMID", 1},
                  {"GTIP", QStringLiteral("847130000000")},
                  {"TICARITANIMI", description},
                  {"NETAGIRLIK", net},
                  {"FATURATUTARI", tutar},
                  {"FATURADK", QStringLiteral("EUR")},
                  {"MIKTAR31", miktar},
                  {"OLCUBIRIMI31", QString()},
                  {"MENSEIULKEKODU", QString()}});
}

QSqlRecord kapanisKaydi(const QVariant& miktar, const QVariant& tutar, const QVariant& net) {
    return record({{"GONDERILENGUMRUKKODU", QString()},
                  {"TESCILTARIHI", QDateTime(QDate(2024, 2, 3), QTime(14, 30))},
                  {"TESCILNO", QStringLiteral("24340100EX000201")},
                  {"MIKTAR31", miktar},
                  {"OLCUBIRIMI31", QString()},
                  {"FATURATUTARI", tutar},
                  {"FATURADK", QStringLiteral("EUR")},
                  {"NETAGIRLIK", net}});
}

QStringList hucre(const QString& acilis, const QString& paragraf) {
    return {acilis, paragraf, kTdSon};
}

}  // namespace

class TestReportBalance : public QObject {
    Q_OBJECT

    // Code tables and addresses for the rows that look names up, on both servers.
    std::unique_ptr<TestDatabase> sqlite_;
    std::unique_ptr<TestDatabase> postgres_;
    std::unique_ptr<TDM1> sqliteDm_;
    std::unique_ptr<TDM1> postgresDm_;

    // A data module that is never connected: any query would throw, so rows that need none
    // prove it.
    TDM1 bagsiz_;

    static void kodlariDoldur(const TDM1& dm) {
        dm.exec(QStringLiteral("INSERT INTO ADRES (ADRESID, ADI) VALUES (10, ?)"),
                {QStringLiteral("Şükrü Çığ & Oğulları <Dış Ticaret>")});
        dm.exec(QStringLiteral("INSERT INTO ADRES (ADRESID, ADI) VALUES (12, NULL)"));
        dm.exec(QStringLiteral("INSERT INTO ULKELER (KODU, ADI) VALUES ('DE', 'ALMANYA')"));
        dm.exec(QStringLiteral("INSERT INTO OLCUBIRIMLERI (KODU, ADI) VALUES ('KGM', ?)"),
                {QStringLiteral("KİLOGRAM")});
        dm.exec(QStringLiteral("INSERT INTO GUMRUKLER (KODU, ADI) VALUES ('340100', ?)"),
                {QStringLiteral("Halkalı Gümrük Müdürlüğü")});
        // Stored with the trailing blank a fixed-width entry leaves.
        dm.exec(QStringLiteral("INSERT INTO ULKELER (KODU, ADI) VALUES ('CN ', ?)"),
                {QStringLiteral("ÇİN")});
    }

    const TDM1* dm(const QString& db) {
        if (db == QLatin1String("postgres")) {
            if (!TestDatabase::postgresAvailable()) return nullptr;
            return postgresDm_.get();
        }
        return sqliteDm_.get();
    }

private slots:
    void initTestCase() {
        RegionalFormat::instance().configure(QStringLiteral("tr_TR"));
        sqlite_ = std::make_unique<TestDatabase>(TestDatabase::Kind::Sqlite);
        sqliteDm_ = sqlite_->open();
        QVERIFY(sqliteDm_);
        kodlariDoldur(*sqliteDm_);
        if (TestDatabase::postgresAvailable()) {
            postgres_ = std::make_unique<TestDatabase>(TestDatabase::Kind::Postgres);
            postgresDm_ = postgres_->open();
            QVERIFY(postgresDm_);
            kodlariDoldur(*postgresDm_);
        }
    }

    void cleanupTestCase() {
        sqliteDm_.reset();
        postgresDm_.reset();
        sqlite_.reset();
        postgres_.reset();
    }

    void openingLines() {
        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(bagsiz_, clock);
        r.AnaBaslikAt(QStringLiteral("GEÇİCİ İTHALAT"));
        const QStringList beklenen = {
            "<html>",
            "<head>",
            "<meta http-equiv=Content-Type content=\"text/html; charset=Windows-1254\">",
            "<meta name=Generator content=\"Microsoft Word 15 (filtered)\">",
            "<title>RAPOR</title>",
            "<style>",
            "<!--",
            " /* Font Definitions */",
            " @font-face",
            "\t{font-family:\"Cambria Math\";",
            "\tpanose-1:2 4 5 3 5 4 6 3 2 4;}",
            " /* Style Definitions */",
            " p.MsoNormal, li.MsoNormal, div.MsoNormal",
            "\t{margin:0cm;",
            "\tmargin-bottom:.0001pt;",
            "\tfont-size:10.0pt;",
            "\tfont-family:\"Times New Roman\",\"serif\";}",
            ".MsoChpDefault",
            "\t{font-size:10.0pt;}",
            "@page WordSection1",
            "\t{size:595.3pt 841.9pt;",
            "\tmargin:70.85pt 70.85pt 70.85pt 70.85pt;}",
            "div.WordSection1",
            "\t{page:WordSection1;}",
            "-->",
            "</style>",
            "<meta http-equiv=Content-Language content=tr>",
            "</head>",
            "",
            "<body lang=TR>",
            "<div class=WordSection1>",
            "<p class=MsoNormal><b>GEÇİCİ İTHALAT BEYANNAMESİ BAKİYE LİSTESİ</b></p>",
            "<table class=MsoNormalTable border=1 cellpadding=0 width=\"1480\" "
            "style='width:1480'>",
        };
        const QStringList yazilan = r.satirlar();
        QCOMPARE(yazilan.size(), 33);
        for (int i = 0; i < beklenen.size(); ++i) QCOMPARE(yazilan.at(i), beklenen.at(i));
    }

    void headingLine_data() {
        QTest::addColumn<QString>("tur");
        QTest::addColumn<QString>("satir");
        QTest::newRow("export") << "GEÇİCİ İHRACAT"
                                << "<p class=MsoNormal><b>GEÇİCİ İHRACAT BEYANNAMESİ BAKİYE "
                                   "LİSTESİ</b></p>";
        QTest::newRow("empty type keeps the blank inside bold")
            << ""
            << "<p class=MsoNormal><b> BEYANNAMESİ BAKİYE LİSTESİ</b></p>";
    }

    void headingLine() {
        QFETCH(QString, kind);
        QFETCH(QString, row);
        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(bagsiz_, clock);
        r.AnaBaslikAt(kind);
        QCOMPARE(r.satirlar().at(31), row);
    }

    void secondReportStartsEmpty() {
        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(bagsiz_, clock);
        r.AnaBaslikAt(QStringLiteral("GEÇİCİ İTHALAT"));
        r.HTMLKalemBaslik(0, kalemKaydi(3.0, QStringLiteral("100"), 12.5));
        r.HTMLKalemFinalize(kalemKaydi(3.0, QStringLiteral("100"), 12.5));
        r.HTMLFinalize();
        r.AnaBaslikAt(QStringLiteral("GEÇİCİ İHRACAT"));
        QCOMPARE(r.satirlar().size(), 33);
        QVERIFY(r.satirlar().at(31).contains(QStringLiteral("GEÇİCİ İHRACAT")));
    }

    void closingLinesAndStoredForm() {
        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(bagsiz_, clock);
        r.AnaBaslikAt(QStringLiteral("GEÇİCİ İTHALAT"));
        r.HTMLFinalize();
        QCOMPARE(r.satirlar().mid(33), (QStringList{"</table>", "<p class=MsoNormal>&nbsp;</p>",
                                                    "</div>", "</body>", "</html>"}));

        const QByteArray dosya = r.fileContent();
        QVERIFY(dosya.startsWith("<html>\r\n<head>\r\n"));
        QVERIFY(
            dosya.endsWith("</table>\r\n<p class=MsoNormal>&nbsp;</p>\r\n</div>\r\n</body>\r\n"
                           "</html>\r\n"));
        QVERIFY(dosya.contains("</head>\r\n\r\n<body lang=TR>\r\n"));
        QVERIFY(dosya.contains("\t{font-family:\"Cambria Math\";\r\n"));
        // Windows-1254 bytes: Ç C7, İ DD; no byte-order mark and no UTF-8 anywhere.
        QVERIFY(
            dosya.contains("<p class=MsoNormal><b>GE\xC7\xDD"
                           "C\xDD \xDDTHALAT BEYANNAMES\xDD "
                           "BAK\xDDYE L\xDDSTES\xDD</b></p>\r\n"));
        QCOMPARE(dosya.count("\r\n"), 38);
        QCOMPARE(dosya.count('\n'), 38);
    }

    void itemRows_data() {
        QTest::addColumn<QVariant>("miktar");
        QTest::addColumn<QVariant>("tutar");
        QTest::addColumn<QVariant>("net");
        QTest::addColumn<QString>("tanim");
        QTest::addColumn<QString>("tanimHucresi");
        QTest::addColumn<QString>("miktarHucresi");
        QTest::addColumn<QString>("tutarHucresi");
        QTest::addColumn<QString>("netHucresi");
        QTest::addColumn<QString>("birimKiymet");
        QTest::addColumn<QString>("birimAgirlik");

        const QString elli = QStringLiteral("DİZÜSTÜ BİLGİSAYAR 15,6 İNÇ EKRANLI ŞARJ ÜNİTELİ X");
        QCOMPARE(elli.size(), 50);
        QTest::newRow("thirds, 50 characters cut to 34")
            << QVariant(3.0) << QVariant(QStringLiteral("100.00")) << QVariant(12.5) << elli
            << elli.left(34) << "3 "
            << "100 EUR"
            << "12,5 KG"
            << "33,3333 EUR"
            << "4,16666666666667 KG";
        QTest::newRow("halfway down to even")
            << QVariant(8) << QVariant(0.01) << QVariant(1.0) << "TÜKENMEZ KALEM"
            << "TÜKENMEZ KALEM"
            << "8 "
            << "0,01 EUR"
            << "1 KG"
            << "0,0012 EUR"
            << "0,125 KG";
        QTest::newRow("halfway up to even")
            << QVariant(QStringLiteral("8.00")) << QVariant(QStringLiteral("0.03"))
            << QVariant(QStringLiteral("1.00")) << "KEÇE UÇLU KALEM"
            << "KEÇE UÇLU KALEM"
            << "8 "
            << "0,03 EUR"
            << "1 KG"
            << "0,0038 EUR"
            << "0,125 KG";
        QTest::newRow("zero quantity")
            << QVariant(0.0) << QVariant(900.0) << QVariant(45.0) << "AHŞAP MASA"
            << "AHŞAP MASA"
            << "0 "
            << "900 EUR"
            << "45 KG"
            << "0 EUR"
            << "0 KG";
        QTest::newRow("null figures") << QVariant() << QVariant() << QVariant() << ""
                                      << ""
                                      << " "
                                      << " EUR"
                                      << " KG"
                                      << "0 EUR"
                                      << "0 KG";
        QTest::newRow("markup in the description is escaped")
            << QVariant(4.0) << QVariant(2500.0) << QVariant(100.0) << "KALIP & APARAT <YEDEK>"
            << "KALIP &amp; APARAT &lt;YEDEK&gt;"
            << "4 "
            << "2500 EUR"
            << "100 KG"
            << "625 EUR"
            << "25 KG";
        QTest::newRow("cut before escaping") << QVariant(1.0) << QVariant(1.0) << QVariant(1.0)
                                             << "123456789012345678901234567890123&<>"
                                             << "123456789012345678901234567890123&amp;"
                                             << "1 "
                                             << "1 EUR"
                                             << "1 KG"
                                             << "1 EUR"
                                             << "1 KG";
    }

    void itemRows() {
        QFETCH(QVariant, miktar);
        QFETCH(QVariant, tutar);
        QFETCH(QVariant, net);
        QFETCH(QString, description);
        QFETCH(QString, tanimHucresi);
        QFETCH(QString, miktarHucresi);
        QFETCH(QString, tutarHucresi);
        QFETCH(QString, netHucresi);
        QFETCH(QString, birimKiymet);
        QFETCH(QString, birimAgirlik);

        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(bagsiz_, clock);
        r.HTMLKalemBaslik(2, kalemKaydi(miktar, tutar, net, description));

        QStringList beklenen;
        beklenen << " <tr>" << hucre(k240Orta, ortali(tanimHucresi))
                 << hucre(k120Orta, ortali("847130000000")) << hucre(k120Orta, ortali(""))
                 << hucre(k120Sag, sagda(miktarHucresi)) << hucre(k120Sag, sagda(tutarHucresi))
                 << hucre(k120Sag, sagda(netHucresi)) << hucre(k120Sag, sagda(birimKiymet))
                 << hucre(k120Sag, sagda(birimAgirlik)) << " </tr>";
        beklenen << " <tr>"
                 << hucre(
                        "  <td width=\"120\" rowspan=5 align=center valign=center "
                        "style='width:120;" +
                            kPad,
                        ortaliBaslik("İhracat Detayları"))
                 << hucre(k120Orta, ortaliBaslik("İhracat Gümrüğü"))
                 << hucre(k120Orta, ortaliBaslik("Beyanname Tarihi"))
                 << hucre(k120Orta, ortaliBaslik("Beyanname No"))
                 << hucre(k120Orta, ortaliBaslik("İhr.Miktarı"))
                 << hucre(k120Orta, ortaliBaslik("İhr.Kalem Fiyatı"))
                 << hucre(k120Orta, ortaliBaslik("İhr.Kalem Ağırlığı")) << hucre(k240Orta, kBos)
                 << " </tr>";
        const QStringList yazilan = r.satirlar();
        QCOMPARE(yazilan.size(), beklenen.size());
        for (int i = 0; i < beklenen.size(); ++i) QCOMPARE(yazilan.at(i), beklenen.at(i));

        // The block keeps the item's currency code for its totals row: the paragraph of the
        // row's third cell.
        r.HTMLKalemFinalize(kalemKaydi(miktar, tutar, net, description));
        QCOMPARE(r.satirlar().at(beklenen.size() + 8), sagda("0 EUR"));
    }

    void balances_data() {
        QTest::addColumn<QVariantList>("kalem");       // quantity, amount, net weight
        QTest::addColumn<QVariantList>("kapanislar");  // the same, three per closing
        QTest::addColumn<QStringList>("toplamlar");    // totals row texts
        QTest::addColumn<QStringList>("kalanlar");     // balance row texts
        QTest::addColumn<bool>("uyari");

        QTest::newRow("no closings") << QVariantList{3.0, QStringLiteral("100.00"), 12.5}
                                     << QVariantList{} << QStringList{"0 ", "0 EUR", "0 KG"}
                                     << QStringList{"3 ", "100 EUR", "12,5 KG"} << true;
        QTest::newRow("closed exactly")
            << QVariantList{10.0, QStringLiteral("1000.30"), 200.0}
            << QVariantList{4.0, QStringLiteral("400.10"), 80.0, 6.0, 600.2, 120.0}
            << QStringList{"10 ", "1000,3 EUR", "200 KG"} << QStringList{"0 ", "0 EUR", "0 KG"}
            << false;
        QTest::newRow("over-closed")
            << QVariantList{5.0, 50.0, 10.0} << QVariantList{7.0, 70.0, 14.0}
            << QStringList{"7 ", "70 EUR", "14 KG"} << QStringList{"-2 ", "-20 EUR", "-4 KG"}
            << false;
        QTest::newRow("only the amount remains")
            << QVariantList{5.0, 50.0, 10.0} << QVariantList{6.0, 40.0, 11.0}
            << QStringList{"6 ", "40 EUR", "11 KG"} << QStringList{"-1 ", "10 EUR", "-1 KG"}
            << true;
        QTest::newRow("only the weight remains")
            << QVariantList{5.0, 50.0, 10.0} << QVariantList{5.0, 50.0, 9.5}
            << QStringList{"5 ", "50 EUR", "9,5 KG"} << QStringList{"0 ", "0 EUR", "0,5 KG"}
            << true;
        QTest::newRow("floating-point remainder raises no warning")
            << QVariantList{0.3, QStringLiteral("0.30"), 0.3}
            << QVariantList{0.1, 0.1, 0.1, QStringLiteral("0.20"), QStringLiteral("0.20"), 0.2}
            << QStringList{"0,3 ", "0,3 EUR", "0,3 KG"}
            << QStringList{"-5,55111512312578E-17 ", "0 EUR", "-5,55111512312578E-17 KG"} << false;
    }

    void balances() {
        QFETCH(QVariantList, kalem);
        QFETCH(QVariantList, kapanislar);
        QFETCH(QStringList, toplamlar);
        QFETCH(QStringList, kalanlar);
        QFETCH(bool, uyari);

        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(bagsiz_, clock);
        const QSqlRecord k = kalemKaydi(kalem.at(0), kalem.at(1), kalem.at(2));
        const int adet = static_cast<int>(kapanislar.size() / 3);
        r.HTMLKalemBaslik(adet, k);
        QVERIFY(r.satirlar().at(27).contains(QStringLiteral(" rowspan=%1 ").arg(adet + 3)));
        for (int i = 0; i < adet; ++i) {
            const QSqlRecord c = kapanisKaydi(kapanislar.at(3 * i), kapanislar.at(3 * i + 1),
                                              kapanislar.at(3 * i + 2));
            // Alternative closings and movements write the same row and count alike.
            if (i % 2 == 0)
                r.HTMLHareketSatirDigerHareketler(c);
            else
                r.HTMLHareketSatir(c);
        }
        const int once = static_cast<int>(r.satirlar().size());
        r.HTMLKalemFinalize(k);

        QStringList beklenen;
        beklenen << " <tr>" << hucre(k360Orta, ortali("Toplam Çıkışlar"))
                 << hucre(k120Sag, sagda(toplamlar.at(0))) << hucre(k120Sag, sagda(toplamlar.at(1)))
                 << hucre(k120Sag, sagda(toplamlar.at(2))) << hucre(k240Orta, kBos) << " </tr>";
        beklenen << " <tr>" << hucre(k360Orta, ortaliKalinEgik("Kalan Bakiyeler"))
                 << hucre(k120Sag, sagdaKalinEgik(kalanlar.at(0)))
                 << hucre(k120Sag, sagdaKalinEgik(kalanlar.at(1)))
                 << hucre(k120Sag, sagdaKalinEgik(kalanlar.at(2)))
                 << hucre(k240Orta, uyari ? ortaliKalin("KALAN BAKİYELERİNİZ VAR") : kBos)
                 << " </tr>";
        const QStringList yazilan = r.satirlar().mid(once);
        QCOMPARE(yazilan.size(), beklenen.size());
        for (int i = 0; i < beklenen.size(); ++i) QCOMPARE(yazilan.at(i), beklenen.at(i));

        // The next item's block starts its closed totals again from zero.
        r.HTMLKalemBaslik(0, k);
        const int next = static_cast<int>(r.satirlar().size());
        r.HTMLKalemFinalize(k);
        const QStringList sonrakiSatirlar = r.satirlar().mid(next);
        QCOMPARE(sonrakiSatirlar.at(5), sagda("0 "));
        QCOMPARE(sonrakiSatirlar.at(8), sagda("0 EUR"));
        QCOMPARE(sonrakiSatirlar.at(11), sagda("0 KG"));
    }

    void closingRow() {
        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(bagsiz_, clock);
        r.HTMLHareketSatir(kapanisKaydi(6.0, QStringLiteral("600.20"), QVariant()));
        QStringList beklenen;
        beklenen << " <tr>" << hucre(k120, QStringLiteral("    <p class=MsoNormal></p>"))
                 << hucre(k120Orta, ortali("3.02.2024 14:30:00"))
                 << hucre(k120Orta, ortali("24340100EX000201")) << hucre(k120Sag, sagda("6 "))
                 << hucre(k120Sag, sagda("600,2 EUR")) << hucre(k120Sag, sagda(" KG"))
                 << hucre(k240Orta, kBos) << " </tr>";
        QCOMPARE(r.satirlar(), beklenen);

        // The row counts in the totals: a missing weight as 0. No item block was opened, so no
        // unit and no currency code follow the figures.
        r.HTMLKalemFinalize(kalemKaydi(10.0, QStringLiteral("1000"), 5.0));
        const QStringList toplamlar = r.satirlar().mid(beklenen.size());
        QCOMPARE(toplamlar.at(5), sagda("6 "));
        QCOMPARE(toplamlar.at(8), sagda("600,2 "));
        QCOMPARE(toplamlar.at(11), sagda("0 KG"));
    }

    void headerRows_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<int>("firmaId");
        QTest::addColumn<QDateTime>("tescilTarihi");
        QTest::addColumn<QDateTime>("sureSonu");
        QTest::addColumn<QDateTime>("simdi");
        QTest::addColumn<QString>("firmaHucresi");
        QTest::addColumn<QString>("tarihHucresi");
        QTest::addColumn<QString>("sureHucresi");
        QTest::addColumn<QString>("kalanHucresi");

        const QDateTime tescil(QDate(2024, 1, 15), QTime(0, 0));
        const QDateTime sabah(QDate(2024, 3, 10), QTime(9, 0));
        for (const char* db : {"sqlite", "postgres"}) {
            QTest::addRow("%s end noon tomorrow", db)
                << db << 10 << tescil << QDateTime(QDate(2024, 3, 11), QTime(12, 0)) << sabah
                << "Şükrü Çığ &amp; Oğulları &lt;Dış Ticaret&gt;"
                << "15.01.2024"
                << "11.03.2024"
                << "1,5";
            QTest::addRow("%s end today", db)
                << db << 12 << QDateTime(QDate(2024, 1, 15), QTime(16, 45))
                << QDateTime(QDate(2024, 3, 10), QTime(0, 0)) << sabah << ""
                << "15.01.2024"
                << "10.03.2024"
                << "0";
            QTest::addRow("%s end three days ago, clock past midnight", db)
                << db << 0 << tescil << QDateTime(QDate(2024, 3, 7), QTime(0, 0))
                << QDateTime(QDate(2024, 3, 10), QTime(0, 30)) << ""
                << "15.01.2024"
                << "7.03.2024"
                << "-3";
            QTest::addRow("%s missing registration date", db)
                << db << 99 << QDateTime() << QDateTime(QDate(2024, 3, 20), QTime(0, 0)) << sabah
                << ""
                << ""
                << "20.03.2024"
                << "10";
        }
    }

    void headerRows() {
        QFETCH(QString, db);
        QFETCH(int, companyId);
        QFETCH(QDateTime, tescilTarihi);
        QFETCH(QDateTime, periodEnd);
        QFETCH(QDateTime, simdi);
        QFETCH(QString, firmaHucresi);
        QFETCH(QString, tarihHucresi);
        QFETCH(QString, sureHucresi);
        QFETCH(QString, kalanHucresi);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));

        FixedClock clock(simdi);
        BalanceReport r(*dm(db), clock);
        // The run date is passed in; the days left follow the clock at writing time.
        r.HTMLGeciciBeyannameBaslikBilgileri(QDate(2024, 3, 10), companyId,
                                             QStringLiteral("24340100IM000123"), tescilTarihi,
                                             periodEnd);
        QStringList beklenen;
        beklenen << " <tr>" << hucre(k360Orta, kalin(firmaHucresi))
                 << hucre(k360, kalin("Beyanname No: 24340100IM000123"))
                 << hucre(k240, kalin("Beyanname Tarihi: " + tarihHucresi))
                 << hucre(k240, kalin("Süre Sonu: " + sureHucresi))
                 << hucre(k120, kalin("Bugün: 10.03.2024"))
                 << hucre(k120, kalin("Kalan Gün: " + kalanHucresi)) << " </tr>";
        beklenen << " <tr>" << hucre(k240Orta, ortaliKalin("Mal Cinsi"))
                 << hucre(k120Orta, ortaliKalin("GTİP")) << hucre(k120Orta, ortaliKalin("Menşei"))
                 << hucre(k120Orta, ortaliKalin("Miktarı"))
                 << hucre(k120Orta, ortaliKalin("Kalem Fiyatı"))
                 << hucre(k120Orta, ortaliKalin("Kalem Ağırlığı"))
                 << hucre(k120Orta, ortaliKalin("Birim Kıymet"))
                 << hucre(k120Orta, ortaliKalin("Birim Ağırlık")) << hucre(k360Orta, kBos)
                 << " </tr>";
        const QStringList yazilan = r.satirlar();
        QCOMPARE(yazilan.size(), beklenen.size());
        for (int i = 0; i < beklenen.size(); ++i) QCOMPARE(yazilan.at(i), beklenen.at(i));
    }

    void kodAdiGetir_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("tablo");
        QTest::addColumn<QString>("kod");
        QTest::addColumn<QString>("ad");
        QTest::addColumn<bool>("bulundu");
        for (const char* db : {"sqlite", "postgres"}) {
            QTest::addRow("%s country", db) << db << "ULKELER"
                                            << "DE"
                                            << "ALMANYA" << true;
            QTest::addRow("%s unit", db) << db << "OLCUBIRIMLERI"
                                         << "KGM"
                                         << "KİLOGRAM" << true;
            QTest::addRow("%s customs office", db) << db << "GUMRUKLER"
                                                   << "340100"
                                                   << "Halkalı Gümrük Müdürlüğü" << true;
            QTest::addRow("%s unknown code", db) << db << "OLCUBIRIMLERI"
                                                 << "XYZ"
                                                 << "" << false;
            QTest::addRow("%s code in another table", db) << db << "ULKELER"
                                                          << "KGM"
                                                          << "" << false;
            QTest::addRow("%s quote in the code is a value", db) << db << "ULKELER"
                                                                 << "X' OR '1'='1"
                                                                 << "" << false;
            QTest::addRow("%s empty code", db) << db << "ULKELER"
                                               << ""
                                               << "" << true;
            // The customs database compares codes ignoring case and trailing blanks.
            QTest::addRow("%s code in small letters", db) << db << "OLCUBIRIMLERI"
                                                          << "kgm"
                                                          << "KİLOGRAM" << true;
            QTest::addRow("%s code with a trailing blank", db) << db << "ULKELER"
                                                               << "DE "
                                                               << "ALMANYA" << true;
            QTest::addRow("%s stored code with a trailing blank", db) << db << "ULKELER"
                                                                      << "CN"
                                                                      << "ÇİN" << true;
            QTest::addRow("%s both with blanks, mixed case", db) << db << "ULKELER"
                                                                 << "cN  "
                                                                 << "ÇİN" << true;
            QTest::addRow("%s leading blank is part of the code", db) << db << "ULKELER"
                                                                      << " DE"
                                                                      << "" << false;
        }
    }

    void kodAdiGetir() {
        QFETCH(QString, db);
        QFETCH(QString, tablo);
        QFETCH(QString, kod);
        QFETCH(QString, name);
        QFETCH(bool, bulundu);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        bool bulunduOut = !bulundu;
        QCOMPARE(KodAdiGetir(*dm(db), tablo, kod, bulunduOut), name);
        QCOMPARE(bulunduOut, bulundu);
    }

    void kodAdiGetirRefusesOtherTables_data() {
        QTest::addColumn<QString>("tablo");
        QTest::newRow("own table") << "MESAJAYAR";
        QTest::newRow("statement in the name") << "ULKELER; DELETE FROM ADRES; --";
        QTest::newRow("lower case") << "ulkeler";
    }

    void kodAdiGetirRefusesOtherTables() {
        QFETCH(QString, tablo);
        bool bulundu = true;
        try {
            KodAdiGetir(*sqliteDm_, tablo, QStringLiteral("DE"), bulundu);
            QFAIL("a table outside the code tables was read");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("kod tablosu değil")), qPrintable(e.text()));
        }
        QCOMPARE(sqliteDm_->readAll(QStringLiteral("SELECT * FROM ADRES")).size(), 2);
    }

    void firmaAdiGetir_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("ad");
        for (const char* db : {"sqlite", "postgres"}) {
            QTest::addRow("%s known", db) << db << "10"
                                          << "Şükrü Çığ & Oğulları <Dış Ticaret>";
            QTest::addRow("%s null name", db) << db << "12"
                                              << "";
            QTest::addRow("%s no address row", db) << db << "0"
                                                   << "";
            QTest::addRow("%s empty id", db) << db << ""
                                             << "";
            QTest::addRow("%s not an integer", db) << db << "10 OR 1=1"
                                                   << "";
        }
    }

    void firmaAdiGetir() {
        QFETCH(QString, db);
        QFETCH(QString, id);
        QFETCH(QString, name);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        QCOMPARE(FirmaAdiGetir(*dm(db), id), name);
    }

    void emptyIdAndEmptyCodeRunNoQuery() {
        // The unconnected module throws on any statement.
        bool bulundu = false;
        QCOMPARE(FirmaAdiGetir(bagsiz_, QString()), QString());
        QCOMPARE(KodAdiGetir(bagsiz_, CodeTable::ULKELER, QString(), bulundu), QString());
        QVERIFY(bulundu);
    }

    void movementFilter_data() {
        QTest::addColumn<BeyannameTuru>("tur");
        QTest::addColumn<int>("firma");
        QTest::addColumn<int>("dosya");
        QTest::addColumn<QString>("filtre");
        QTest::newRow("import")
            << BeyannameTuru::TemporaryImport << 10 << 100
            << "WHERE D.GONDERICIADRESID = 10 AND SUBSTRING(D.REJIMKODU,3,2) = '53' AND "
               "K.GIKALEMID IN (SELECT KALEMID FROM KALEMLER WHERE DOSYAID = 100)  AND "
               "D.TESCILNO <> ''  AND D.BEYANNAMEIPTAL <> 1 ";
        QTest::newRow("export")
            << BeyannameTuru::TemporaryExport << 20 << 300
            << "WHERE D.ALICIADRESID = 20 AND (SUBSTRING(D.REJIMKODU,3,2) = '21' OR "
               "SUBSTRING(D.REJIMKODU,3,2) = '23')  AND K.GIKALEMID IN (SELECT KALEMID FROM "
               "KALEMLER WHERE DOSYAID = 300)  AND D.TESCILNO <> ''  AND D.BEYANNAMEIPTAL <> 1 ";
        QTest::newRow("neither") << BeyannameTuru::Other << 10 << 1 << "";
    }

    void movementFilter() {
        QFETCH(BeyannameTuru, kind);
        QFETCH(int, firma);
        QFETCH(int, dosya);
        QFETCH(QString, filtre);
        QCOMPARE(DeclarationReport::movementFilter(kind, firma, dosya), filtre);
    }

    void movementFilterOnServer_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QVariant>("tescilNo");
        QTest::addColumn<bool>("secilir");
        // A customer and a declaration of their own per row, so that rows see only their own
        // data.
        QTest::addColumn<int>("firma");
        int sira = 7000;
        for (const char* db : {"sqlite", "postgres"}) {
            QTest::addRow("%s registered", db)
                << db << QVariant(QStringLiteral("24340100IM0007")) << true << ++sira;
            QTest::addRow("%s number with a trailing blank", db)
                << db << QVariant(QStringLiteral("24340100IM0008 ")) << true << ++sira;
            QTest::addRow("%s empty number", db) << db << QVariant(QString("")) << false << ++sira;
            QTest::addRow("%s blank number", db)
                << db << QVariant(QStringLiteral(" ")) << false << ++sira;
            QTest::addRow("%s several blanks", db)
                << db << QVariant(QStringLiteral("   ")) << false << ++sira;
            QTest::addRow("%s no number", db)
                << db << QVariant(QMetaType::fromType<QString>()) << false << ++sira;
        }
    }

    // A closing declaration whose registration number is blanks only is not registered: the
    // customs database's collation sees " " as empty, and so must the other servers.
    void movementFilterOnServer() {
        QFETCH(QString, db);
        QFETCH(QVariant, tescilNo);
        QFETCH(bool, secilir);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        const TDM1& d = *dm(db);
        QFETCH(int, firma);
        // The temporary import with one item, and the declaration that closes the item. Ids ten
        // apart: the closing rows take the next free id.
        const int temporary = 10 * firma;
        const qint64 kalem = 10 * firma;
        d.exec(QStringLiteral("INSERT INTO DOSYALAR (DOSYAID, ALICIADRESID, TESCILNO, REJIMKODU, "
                              "BEYANNAMEIPTAL) VALUES (?, ?, 'GI', '5300', 0)"),
               {temporary, firma});
        d.exec(QStringLiteral("INSERT INTO KALEMLER (KALEMID, DOSYAID, KALEMSIRANO) VALUES (?, ?, "
                              "1)"),
               {kalem, temporary});
        d.exec(QStringLiteral("INSERT INTO DOSYALAR (GONDERICIADRESID, TESCILNO, REJIMKODU, "
                              "BEYANNAMEIPTAL) VALUES (?, ?, '4053', 0)"),
               {firma, tescilNo});
        const QList<QSqlRecord> eklenen = d.readAll(
            QStringLiteral("SELECT DOSYAID FROM DOSYALAR WHERE GONDERICIADRESID = ?"), {firma});
        QCOMPARE(eklenen.size(), 1);
        d.exec(QStringLiteral("INSERT INTO KALEMLER (DOSYAID, KALEMSIRANO, GIKALEMID) VALUES (?, "
                              "1, ?)"),
               {eklenen.first().value(0), kalem});
        const QList<QSqlRecord> hareketler =
            d.readAll(DeclarationReport::movementQuery(DeclarationReport::movementFilter(
                BeyannameTuru::TemporaryImport, firma, temporary, d.dialect())));
        QCOMPARE(hareketler.size(), secilir ? 1 : 0);
        if (secilir)
            QCOMPARE(hareketler.first().value(QStringLiteral("GIKALEMID")).toLongLong(), kalem);
    }

    void statements() {
        QCOMPARE(DeclarationReport::itemsQuery(100),
                 QStringLiteral("SELECT KALEMID,KALEMSIRANO,GTIP,TICARITANIMI,BRUTAGIRLIK,"
                                "NETAGIRLIK,FATURATUTARI,FATURADK,MIKTAR31,OLCUBIRIMI31,"
                                "MENSEIULKEKODU\nFROM KALEMLER WHERE DOSYAID = 100"));
        QCOMPARE(DeclarationReport::alternativesQuery(100),
                 QStringLiteral("SELECT * FROM GECICIALTERNATIF\nWHERE KALEMID IN (SELECT KALEMID "
                                "FROM KALEMLER WHERE DOSYAID = 100)\nORDER BY KALEMID, "
                                "GECICIALTERNATIFID"));
        QCOMPARE(DeclarationReport::movementQuery(QStringLiteral("WHERE X")),
                 QStringLiteral("SELECT K.GIKALEMID,D.DOSYAID,D.DOSYAYIL,D.DOSYANO,"
                                "D.GONDERILENGUMRUKKODU,D.TESCILNO,D.TESCILTARIHI,D.REJIMKODU,\n"
                                "K.KALEMSIRANO,K.GTIP,K.MIKTAR31,K.OLCUBIRIMI31,K.BRUTAGIRLIK,"
                                "K.NETAGIRLIK,K.FATURATUTARI,K.FATURADK,D.BEYANNAMEIPTAL\n"
                                "FROM DOSYALAR AS D\n"
                                "LEFT JOIN KALEMLER AS K ON K.DOSYAID = D.DOSYAID\n"
                                "WHERE X\nORDER BY K.GIKALEMID, K.KALEMID"));
    }

    void closingsOfEachItemInTheirOwnBlock_data() {
        QTest::addColumn<QString>("db");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgres") << "postgres";
    }

    // The closings of all the items come in one result each; every item's block gets its own,
    // alternative closings first, each kind in the order of its rows' ids, whatever order the
    // closing declarations and the items were recorded in.
    void closingsOfEachItemInTheirOwnBlock() {
        QFETCH(QString, db);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        const TDM1& d = *dm(db);
        const int firma = 7500;
        const int temporary = 750000;
        d.exec(QStringLiteral("INSERT INTO DOSYALAR (DOSYAID, ALICIADRESID, TESCILNO, REJIMKODU, "
                              "BEYANNAMEIPTAL) VALUES (?, ?, 'GI', '5300', 0)"),
               {temporary, firma});
        // The declaration's items, the second with the lower id.
        const QString kalemEkle = QStringLiteral(
            "INSERT INTO KALEMLER (KALEMID, DOSYAID, KALEMSIRANO, MIKTAR31, FATURATUTARI, "
            "NETAGIRLIK, GIKALEMID) VALUES (?, ?, ?, 10, 100, 10, ?)");
        d.exec(kalemEkle, {750020, temporary, 1, QVariant()});
        d.exec(kalemEkle, {750010, temporary, 2, QVariant()});
        // Two closing declarations; the later file holds the lower item ids.
        const QString dosyaEkle = QStringLiteral(
            "INSERT INTO DOSYALAR (DOSYAID, GONDERICIADRESID, TESCILNO, REJIMKODU, "
            "BEYANNAMEIPTAL) VALUES (?, ?, ?, '4053', 0)");
        d.exec(dosyaEkle, {750001, firma, QStringLiteral("KAPAT-A")});
        d.exec(dosyaEkle, {750002, firma, QStringLiteral("KAPAT-B")});
        d.exec(kalemEkle, {750105, 750001, 1, 750020});
        d.exec(kalemEkle, {750103, 750002, 1, 750020});
        d.exec(kalemEkle, {750104, 750001, 2, 750010});
        d.exec(kalemEkle, {750102, 750002, 2, 750010});
        d.exec(kalemEkle, {750101, 750001, 3, 750020});
        const QString alternatifEkle = QStringLiteral(
            "INSERT INTO GECICIALTERNATIF (GECICIALTERNATIFID, KALEMID, TESCILNO) VALUES (?, ?, "
            "?)");
        d.exec(alternatifEkle, {750202, 750010, QStringLiteral("ALT-2")});
        d.exec(alternatifEkle, {750201, 750020, QStringLiteral("ALT-1")});
        d.exec(alternatifEkle, {750203, 750020, QStringLiteral("ALT-3")});

        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(d, clock);
        WatchedDeclaration b;
        b.dosyaId = temporary;
        b.kind = BeyannameTuru::TemporaryImport;
        b.companyId = firma;
        DeclarationReport::build(r, d, clock.today(), b);

        // The registration numbers of the closing rows, block by block, in the items' order.
        QStringList bloklar;
        QString blok;
        for (const QString& row : r.satirlar()) {
            if (row.contains(QLatin1String("rowspan="))) {
                if (!blok.isEmpty()) bloklar << blok;
                blok = row.section(QLatin1String("rowspan="), 1).section(QLatin1Char(' '), 0, 0) +
                       QLatin1Char(':');
            }
            for (const char* no : {"KAPAT-A", "KAPAT-B", "ALT-1", "ALT-2", "ALT-3"})
                if (row.contains(QLatin1String(no))) blok += QLatin1Char(' ') + QLatin1String(no);
        }
        bloklar << blok;
        const QList<QSqlRecord> kalemler = d.readAll(DeclarationReport::itemsQuery(temporary));
        QCOMPARE(kalemler.size(), 2);
        QStringList beklenen;
        for (const QSqlRecord& k : kalemler)
            beklenen << (k.value(0).toInt() == 750020
                             ? QStringLiteral("8: ALT-1 ALT-3 KAPAT-A KAPAT-B KAPAT-A")
                             : QStringLiteral("6: ALT-2 KAPAT-B KAPAT-A"));
        QCOMPARE(bloklar, beklenen);
    }

    void findsTheOpenRecordOfAFile_data() {
        QTest::addColumn<QString>("db");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgres") << "postgres";
    }

    // --balance-report finds a declaration by its file: the file's open temporary record and
    // no other (not a closed one of the same file, not an open one of another file), or which
    // of the three reasons keeps it from having a balance list.
    void findsTheOpenRecordOfAFile() {
        QFETCH(QString, db);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        const TDM1& d = *dm(db);
        const QString dosyaEkle = QStringLiteral(
            "INSERT INTO DOSYALAR (DOSYAID, ALICIADRESID, GONDERICIADRESID, TESCILNO, REJIMKODU, "
            "BEYANNAMEIPTAL) VALUES (?, 5, 6, ?, ?, 0)");
        const QString geciciEkle = QStringLiteral(
            "INSERT INTO GECICI (GECICIID, DOSYAID, SUREBITISTARIHI, KAPATILDI) VALUES (?, ?, ?, "
            "?)");
        const QDateTime son(QDate(2024, 4, 1), QTime(17, 0));
        // A temporary export with a closed record and an open one.
        d.exec(dosyaEkle, {760001, QStringLiteral("GC-1"), QStringLiteral("2300")});
        d.exec(geciciEkle, {761001, 760001, son.addDays(-40), 1});
        d.exec(geciciEkle, {761002, 760001, son, 0});
        // A temporary import whose only record is closed, beside an open one of another file.
        d.exec(dosyaEkle, {760002, QStringLiteral("GI-2"), QStringLiteral("5300")});
        d.exec(geciciEkle, {761003, 760002, son, 1});
        d.exec(geciciEkle, {761004, 760099, son, 0});
        // A release for free circulation, and a file without a regime code.
        d.exec(dosyaEkle, {760003, QStringLiteral("SS-3"), QStringLiteral("4000")});
        d.exec(dosyaEkle, {760004, QStringLiteral("BOS-4"), QVariant()});

        using R = DeclarationReport::Lookup::Result;
        const QDate bugun(2024, 3, 10);
        const DeclarationReport::Lookup acik = DeclarationReport::find(d, 760001, bugun);
        QCOMPARE(acik.result, R::Found);
        QCOMPARE(acik.declaration.geciciId, 761002);
        QCOMPARE(acik.declaration.dosyaId, 760001);
        QCOMPARE(acik.declaration.kind, BeyannameTuru::TemporaryExport);
        QCOMPARE(acik.declaration.companyId, 6);  // the consignor of an export
        QCOMPARE(acik.declaration.tescilNo, QStringLiteral("GC-1"));
        QCOMPARE(acik.declaration.daysLeft, 22);

        const DeclarationReport::Lookup kapali = DeclarationReport::find(d, 760002, bugun);
        QCOMPARE(kapali.result, R::NoOpenRecord);
        QCOMPARE(kapali.regimeCode, QStringLiteral("5300"));

        const DeclarationReport::Lookup serbest = DeclarationReport::find(d, 760003, bugun);
        QCOMPARE(serbest.result, R::NotTemporary);
        QCOMPARE(serbest.regimeCode, QStringLiteral("4000"));
        QCOMPARE(DeclarationReport::find(d, 760004, bugun).result, R::NotTemporary);

        // The open record of a file that is not in DOSYALAR does not make it one.
        QCOMPARE(DeclarationReport::find(d, 760099, bugun).result, R::NoFile);
        QCOMPARE(DeclarationReport::find(d, 769999, bugun).result, R::NoFile);
    }

    void unknownRegimeIsRefused() {
        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(*sqliteDm_, clock);
        WatchedDeclaration b;
        b.dosyaId = 1;
        b.rejimKodu = QStringLiteral("4000");
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 DeclarationReport::build(r, *sqliteDm_, QDate(2024, 3, 10), b));
        QVERIFY(r.satirlar().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestReportBalance)
#include "test_report_balance.moc"
