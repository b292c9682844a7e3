/*
 * Exercises BalanceReport line by line, along with the DeclarationReport and lookup functions that
 * feed it. Most report tests run on unconnected_, a module that is never connected, so any row
 * that tries to query throws. Item records leave their unit and origin codes empty because empty
 * codes need no query. Lookup and query tests run on SQLite and, when a server is reachable, on
 * Postgres. Both are opened once in initTestCase with the same code tables and kept for the whole
 * class, so each test that inserts rows uses its own id range. Expected rows are assembled with
 * cell(), which gives a cell as its opening tag, one paragraph line and the closing tag.
 */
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

// Every cell opening ends with the same padding style and the closing quote and bracket. The
// k-constants differ only in width, colspan and alignment.
const QString kPad = QStringLiteral("padding:.75pt .75pt .75pt .75pt'>");
const QString k120 = QStringLiteral("  <td width=\"120\" style='width:120;") + kPad;
const QString k120Centre =
    QStringLiteral("  <td width=\"120\" align=center style='width:120;") + kPad;
const QString k120Sag = QStringLiteral("  <td width=\"120\" align=right style='width:120;") + kPad;
const QString k240 = QStringLiteral("  <td width=\"240\" colspan=2 style='width:240;") + kPad;
const QString k240Centre =
    QStringLiteral("  <td width=\"240\" colspan=2 align=center style='width:240;") + kPad;
const QString k360 = QStringLiteral("  <td width=\"360\" colspan=3 style='width:360;") + kPad;
const QString k360Centre =
    QStringLiteral("  <td width=\"360\" colspan=3 align=center style='width:360;") + kPad;
// kTdSon closes a cell, and kBos is the empty paragraph placed in unused cells.
const QString kTdSon = QStringLiteral("  </td>");
const QString kBos = QStringLiteral("    <p class=MsoNormal>&nbsp;</p>");

// Paragraph lines in the report's styles. Each gives one line indented by four blanks and inserts
// the text as passed, so callers pass text that is already escaped.
QString bold(const QString& t) {
    return QStringLiteral("    <p class=MsoNormal><b>") + t + "</b></p>";
}
QString centred(const QString& t) {
    return QStringLiteral("    <p class=MsoNormal align=center style='text-align:center'>") + t +
           "</p>";
}
QString centredBold(const QString& t) {
    return QStringLiteral("    <p class=MsoNormal align=center style='text-align:center'><b>") + t +
           "</b></p>";
}
QString centredBoldItalic(const QString& t) {
    return QStringLiteral("    <p class=MsoNormal align=center style='text-align:center'><b><i>") +
           t + "</i></b></p>";
}
QString centredHeading(const QString& t) {
    return QStringLiteral(
               "    <p class=MsoNormal align=center style='text-align:center'><b><u><i>") +
           t + "</i></u></b></p>";
}
QString rightAligned(const QString& t) {
    return QStringLiteral("    <p class=MsoNormal align=right style='text-align:right'>") + t +
           "</p>";
}
QString rightBoldItalic(const QString& t) {
    return QStringLiteral("    <p class=MsoNormal align=right style='text-align:right'><b><i>") +
           t + "</i></b></p>";
}

// A row of the items or closings queries, built by hand where no code lookup is needed.
QSqlRecord record(const QList<QPair<QString, QVariant>>& fields) {
    QSqlRecord r;
    for (const auto& [name, value] : fields) {
        // Each field takes its type from its value, so the string "100.00" and the double 100.0
        // reach the report as different types; the rows check that both give the same text. A
        // QVariant() gives a null field, as the null-figure rows need.
        QSqlField f(name, value.metaType());
        f.setValue(value);
        r.append(f);
    }
    return r;
}

// An item row with KALEMID 1, a fixed GTIP and EUR. Its unit and origin codes are empty, so the
// report's code lookups get empty codes and run no query on unconnected_.
QSqlRecord itemRecord(const QVariant& quantity, const QVariant& amount, const QVariant& net,
                      const QString& description = QStringLiteral("MAL")) {
    return record({{"KALEMID", 1},
                  {"GTIP", QStringLiteral("847130000000")},
                  {"TICARITANIMI", description},
                  {"NETAGIRLIK", net},
                  {"FATURATUTARI", amount},
                  {"FATURADK", QStringLiteral("EUR")},
                  {"MIKTAR31", quantity},
                  {"OLCUBIRIMI31", QString()},
                  {"MENSEIULKEKODU", QString()}});
}

// A closing registered on 3 February 2024 at 14:30 with an empty customs office code. closingRow
// expects its date written as 3.02.2024 14:30:00.
QSqlRecord closingRecord(const QVariant& quantity, const QVariant& amount, const QVariant& net) {
    return record({{"GONDERILENGUMRUKKODU", QString()},
                  {"TESCILTARIHI", QDateTime(QDate(2024, 2, 3), QTime(14, 30))},
                  {"TESCILNO", QStringLiteral("24340100EX000201")},
                  {"MIKTAR31", quantity},
                  {"OLCUBIRIMI31", QString()},
                  {"FATURATUTARI", amount},
                  {"FATURADK", QStringLiteral("EUR")},
                  {"NETAGIRLIK", net}});
}

// One cell as the three lines the report writes: opening tag, paragraph, closing tag.
QStringList cell(const QString& opening, const QString& paragraph) {
    return {opening, paragraph, kTdSon};
}

}  // namespace

// Slots share the databases for the whole run, and rows inserted by one test remain for the later
// ones. This is why the server tests use separate id ranges: companies from 7001, 7500 with files
// from 750000, and files from 760000.
class TestReportBalance : public QObject {
    Q_OBJECT

    // Code tables and addresses for the rows that look names up, on both servers.
    std::unique_ptr<TestDatabase> sqlite_;
    std::unique_ptr<TestDatabase> postgres_;
    // Data modules opened from the matching TestDatabase. postgres_ and postgresDm_ stay null when
    // no Postgres server is available.
    std::unique_ptr<TDM1> sqliteDm_;
    std::unique_ptr<TDM1> postgresDm_;

    // A data module that is never connected: any query would throw, so rows that need none
    // prove it.
    TDM1 unconnected_;

    // Writes the same codes on each server. Address 10 has markup and Turkish letters to test
    // escaping, and address 12 has a null name. The country, unit and customs office tables each
    // get a row.
    static void fillCodes(const TDM1& dm) {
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

    // Returns null for postgres when no server is available; every caller checks ZR_REQUIRE_DB for
    // the kind before dereferencing. Any other name gives the SQLite module.
    const TDM1* dm(const QString& db) {
        if (db == QLatin1String("postgres")) {
            if (!TestDatabase::postgresAvailable()) return nullptr;
            return postgresDm_.get();
        }
        return sqliteDm_.get();
    }

private slots:
    void initTestCase() {
        // Turkish settings for the whole class, so every expected figure uses a decimal comma and
        // dates read day.month.year.
        RegionalFormat::instance().configure(QStringLiteral("tr_TR"));
        sqlite_ = std::make_unique<TestDatabase>(TestDatabase::Kind::Sqlite);
        sqliteDm_ = sqlite_->open();
        QVERIFY(sqliteDm_);
        fillCodes(*sqliteDm_);
        // Postgres is set up only when reachable, and its pointers stay null otherwise.
        if (TestDatabase::postgresAvailable()) {
            postgres_ = std::make_unique<TestDatabase>(TestDatabase::Kind::Postgres);
            postgresDm_ = postgres_->open();
            QVERIFY(postgresDm_);
            fillCodes(*postgresDm_);
        }
    }

    void cleanupTestCase() {
        // The data modules are released before the TestDatabase objects that opened them.
        sqliteDm_.reset();
        postgresDm_.reset();
        sqlite_.reset();
        postgres_.reset();
    }

    // AnaBaslikAt alone writes the 33 opening lines: the Word-style head, the body and division,
    // the title paragraph with the type name, and the table opening.
    void openingLines() {
        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(unconnected_, clock);
        r.AnaBaslikAt(QStringLiteral("GEÇİCİ İTHALAT"));
        const QStringList expected = {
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
        const QStringList typed = r.lines();
        // Checking the size first means an extra line anywhere fails here, rather than as a
        // mismatch against a shifted list.
        QCOMPARE(typed.size(), 33);
        for (int i = 0; i < expected.size(); ++i) QCOMPARE(typed.at(i), expected.at(i));
    }

    void headingLine_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("row");
        QTest::newRow("export") << "GEÇİCİ İHRACAT"
                                << "<p class=MsoNormal><b>GEÇİCİ İHRACAT BEYANNAMESİ BAKİYE "
                                   "LİSTESİ</b></p>";
        // With an empty type the title still begins with the blank before BEYANNAMESİ, inside the
        // bold tag.
        QTest::newRow("empty type keeps the blank inside bold")
            << ""
            << "<p class=MsoNormal><b> BEYANNAMESİ BAKİYE LİSTESİ</b></p>";
    }

    void headingLine() {
        QFETCH(QString, kind);
        QFETCH(QString, row);
        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(unconnected_, clock);
        r.AnaBaslikAt(kind);
        // Index 31 is the title paragraph, the 32nd opening line; index 32 opens the table.
        QCOMPARE(r.lines().at(31), row);
    }

    // A second AnaBaslikAt after a finished document starts over. The earlier item block and
    // closing lines are dropped, and only the 33 new opening lines remain.
    void secondReportStartsEmpty() {
        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(unconnected_, clock);
        r.AnaBaslikAt(QStringLiteral("GEÇİCİ İTHALAT"));
        r.HTMLKalemBaslik(0, itemRecord(3.0, QStringLiteral("100"), 12.5));
        r.HTMLKalemFinalize(itemRecord(3.0, QStringLiteral("100"), 12.5));
        r.HTMLFinalize();
        r.AnaBaslikAt(QStringLiteral("GEÇİCİ İHRACAT"));
        QCOMPARE(r.lines().size(), 33);
        QVERIFY(r.lines().at(31).contains(QStringLiteral("GEÇİCİ İHRACAT")));
    }

    void closingLinesAndStoredForm() {
        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(unconnected_, clock);
        r.AnaBaslikAt(QStringLiteral("GEÇİCİ İTHALAT"));
        // With no items, the five closing lines follow straight after the opening, from index 33.
        r.HTMLFinalize();
        QCOMPARE(r.lines().mid(33), (QStringList{"</table>", "<p class=MsoNormal>&nbsp;</p>",
                                                    "</div>", "</body>", "</html>"}));

        // fileContent gives the lines as Windows-1254 bytes, each ending in CR LF, the last one
        // included.
        const QByteArray file = r.fileContent();
        QVERIFY(file.startsWith("<html>\r\n<head>\r\n"));
        QVERIFY(
            file.endsWith("</table>\r\n<p class=MsoNormal>&nbsp;</p>\r\n</div>\r\n</body>\r\n"
                           "</html>\r\n"));
        QVERIFY(file.contains("</head>\r\n\r\n<body lang=TR>\r\n"));
        QVERIFY(file.contains("\t{font-family:\"Cambria Math\";\r\n"));
        // Windows-1254 bytes: Ç C7, İ DD; no byte-order mark and no UTF-8 anywhere.
        QVERIFY(
            file.contains("<p class=MsoNormal><b>GE\xC7\xDD"
                           "C\xDD \xDDTHALAT BEYANNAMES\xDD "
                           "BAK\xDDYE L\xDDSTES\xDD</b></p>\r\n"));
        // 38 lines (33 opening and 5 closing), each with one CR LF. The equal count of LF shows
        // that every line break carries its CR.
        QCOMPARE(file.count("\r\n"), 38);
        QCOMPARE(file.count('\n'), 38);
    }

    void itemRows_data() {
        QTest::addColumn<QVariant>("quantity");
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QVariant>("net");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("descriptionCell");
        QTest::addColumn<QString>("quantityCell");
        QTest::addColumn<QString>("amountCell");
        QTest::addColumn<QString>("netCell");
        QTest::addColumn<QString>("unitValue");
        QTest::addColumn<QString>("unitWeight");

        // Exactly fifty characters; the description cell keeps only the first 34.
        const QString fifty = QStringLiteral("DİZÜSTÜ BİLGİSAYAR 15,6 İNÇ EKRANLI ŞARJ ÜNİTELİ X");
        QCOMPARE(fifty.size(), 50);
        // The unit value is amount over quantity shown to four decimals, so 100/3 gives 33,3333.
        // The unit weight 12.5/3 shows in the full fifteen-digit general form.
        QTest::newRow("thirds, 50 characters cut to 34")
            << QVariant(3.0) << QVariant(QStringLiteral("100.00")) << QVariant(12.5) << fifty
            << fifty.left(34) << "3 "
            << "100 EUR"
            << "12,5 KG"
            << "33,3333 EUR"
            << "4,16666666666667 KG";
        // These two rows expect a tie at the fifth decimal to go to the even fourth digit: 0.01/8
        // = 0.00125 gives 0,0012, and 0.03/8 = 0.00375 gives 0,0038.
        QTest::newRow("halfway down to even")
            << QVariant(8) << QVariant(0.01) << QVariant(1.0) << "TÜKENMEZ KALEM"
            << "TÜKENMEZ KALEM"
            << "8 "
            << "0,01 EUR"
            << "1 KG"
            << "0,0012 EUR"
            << "0,125 KG";
        // Figures given as strings with trailing zeros read as numbers, so 8.00 shows as 8 and
        // 1.00 as 1.
        QTest::newRow("halfway up to even")
            << QVariant(QStringLiteral("8.00")) << QVariant(QStringLiteral("0.03"))
            << QVariant(QStringLiteral("1.00")) << "KEÇE UÇLU KALEM"
            << "KEÇE UÇLU KALEM"
            << "8 "
            << "0,03 EUR"
            << "1 KG"
            << "0,0038 EUR"
            << "0,125 KG";
        // A zero quantity gives 0 for both unit values, not a division by zero.
        QTest::newRow("zero quantity")
            << QVariant(0.0) << QVariant(900.0) << QVariant(45.0) << "AHŞAP MASA"
            << "AHŞAP MASA"
            << "0 "
            << "900 EUR"
            << "45 KG"
            << "0 EUR"
            << "0 KG";
        // Null figures leave the number empty, so the cells keep only the blank and the unit text,
        // while the unit values still show 0.
        QTest::newRow("null figures") << QVariant() << QVariant() << QVariant() << ""
                                      << ""
                                      << " "
                                      << " EUR"
                                      << " KG"
                                      << "0 EUR"
                                      << "0 KG";
        // The description is HTML-escaped: &, < and > become entities.
        QTest::newRow("markup in the description is escaped")
            << QVariant(4.0) << QVariant(2500.0) << QVariant(100.0) << "KALIP & APARAT <YEDEK>"
            << "KALIP &amp; APARAT &lt;YEDEK&gt;"
            << "4 "
            << "2500 EUR"
            << "100 KG"
            << "625 EUR"
            << "25 KG";
        // The cut to 34 characters comes before escaping. The 34th character, &, survives as
        // &amp;, and < and > are dropped.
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
        QFETCH(QVariant, quantity);
        QFETCH(QVariant, amount);
        QFETCH(QVariant, net);
        QFETCH(QString, description);
        QFETCH(QString, descriptionCell);
        QFETCH(QString, quantityCell);
        QFETCH(QString, amountCell);
        QFETCH(QString, netCell);
        QFETCH(QString, unitValue);
        QFETCH(QString, unitWeight);

        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(unconnected_, clock);
        // A block announced for two closings writes the item row and the heading row of the
        // closing columns.
        r.HTMLKalemBaslik(2, itemRecord(quantity, amount, net, description));

        QStringList expected;
        // Item row: the description, GTIP and origin name (empty for the empty code), then the
        // quantity with a blank before the unit name, the amount with its currency, the net weight
        // in KG and the two unit values.
        expected << " <tr>" << cell(k240Centre, centred(descriptionCell))
                 << cell(k120Centre, centred("847130000000")) << cell(k120Centre, centred(""))
                 << cell(k120Sag, rightAligned(quantityCell)) << cell(k120Sag, rightAligned(amountCell))
                 << cell(k120Sag, rightAligned(netCell)) << cell(k120Sag, rightAligned(unitValue))
                 << cell(k120Sag, rightAligned(unitWeight)) << " </tr>";
        // Heading row: its first cell spans 5 rows, which is the closings count plus three. That
        // covers this heading, the two closing rows, the totals row and the balances row.
        expected << " <tr>"
                 << cell(
                        "  <td width=\"120\" rowspan=5 align=center valign=center "
                        "style='width:120;" +
                            kPad,
                        centredHeading("İhracat Detayları"))
                 << cell(k120Centre, centredHeading("İhracat Gümrüğü"))
                 << cell(k120Centre, centredHeading("Beyanname Tarihi"))
                 << cell(k120Centre, centredHeading("Beyanname No"))
                 << cell(k120Centre, centredHeading("İhr.Miktarı"))
                 << cell(k120Centre, centredHeading("İhr.Kalem Fiyatı"))
                 << cell(k120Centre, centredHeading("İhr.Kalem Ağırlığı")) << cell(k240Centre, kBos)
                 << " </tr>";
        const QStringList typed = r.lines();
        QCOMPARE(typed.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) QCOMPARE(typed.at(i), expected.at(i));

        // The block keeps the item's currency code for its totals row: the paragraph of the
        // row's third cell.
        r.HTMLKalemFinalize(itemRecord(quantity, amount, net, description));
        // Offset 8 is the amount paragraph of the totals row. The row start is at 0, the label
        // cell takes 1 to 3, the quantity cell 4 to 6, and the amount cell opens at 7.
        QCOMPARE(r.lines().at(expected.size() + 8), rightAligned("0 EUR"));
    }

    void balances_data() {
        QTest::addColumn<QVariantList>("item");       // quantity, amount, net weight
        QTest::addColumn<QVariantList>("closings");  // the same, three per closing
        QTest::addColumn<QStringList>("totals");    // totals row texts
        QTest::addColumn<QStringList>("remainingTexts");     // balance row texts
        QTest::addColumn<bool>("warning");

        // In these rows the warning appears exactly when at least one balance is above zero.
        // Negative remainders, even a tiny one, raise none.
        QTest::newRow("no closings") << QVariantList{3.0, QStringLiteral("100.00"), 12.5}
                                     << QVariantList{} << QStringList{"0 ", "0 EUR", "0 KG"}
                                     << QStringList{"3 ", "100 EUR", "12,5 KG"} << true;
        // String and double amounts add alike: 400.10 plus 600.2 closes 1000.30 to 0.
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
        // 0.1 + 0.2 in binary is just above 0.3, so quantity and weight leave
        // -5.55111512312578E-17 in the fifteen-digit form, while the amount shows 0.
        QTest::newRow("floating-point remainder raises no warning")
            << QVariantList{0.3, QStringLiteral("0.30"), 0.3}
            << QVariantList{0.1, 0.1, 0.1, QStringLiteral("0.20"), QStringLiteral("0.20"), 0.2}
            << QStringList{"0,3 ", "0,3 EUR", "0,3 KG"}
            << QStringList{"-5,55111512312578E-17 ", "0 EUR", "-5,55111512312578E-17 KG"} << false;
    }

    void balances() {
        QFETCH(QVariantList, item);
        QFETCH(QVariantList, closings);
        QFETCH(QStringList, totals);
        QFETCH(QStringList, remainingTexts);
        QFETCH(bool, warning);

        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(unconnected_, clock);
        const QSqlRecord k = itemRecord(item.at(0), item.at(1), item.at(2));
        // Three list entries per closing.
        const int count = static_cast<int>(closings.size() / 3);
        r.HTMLKalemBaslik(count, k);
        // Index 27 is the opening of the heading row's first cell. Before it come 26 lines: the
        // row start, eight three-line cells, the row end and the next row start. Its rowspan is
        // the closing count plus three.
        QVERIFY(r.lines().at(27).contains(QStringLiteral(" rowspan=%1 ").arg(count + 3)));
        for (int i = 0; i < count; ++i) {
            const QSqlRecord c = closingRecord(closings.at(3 * i), closings.at(3 * i + 1),
                                              closings.at(3 * i + 2));
            // Alternative closings and movements write the same row and count alike.
            if (i % 2 == 0)
                r.HTMLHareketSatirDigerHareketler(c);
            else
                r.HTMLHareketSatir(c);
        }
        // The line count before the totals, so only what HTMLKalemFinalize adds is compared.
        const int once = static_cast<int>(r.lines().size());
        r.HTMLKalemFinalize(k);

        QStringList expected;
        // Totals row: a label spanning three columns, the closed quantity, amount and weight, then
        // an empty double cell.
        expected << " <tr>" << cell(k360Centre, centred("Toplam Çıkışlar"))
                 << cell(k120Sag, rightAligned(totals.at(0))) << cell(k120Sag, rightAligned(totals.at(1)))
                 << cell(k120Sag, rightAligned(totals.at(2))) << cell(k240Centre, kBos) << " </tr>";
        // Balances row: the item's figures less the closed totals, in bold italics, with the
        // warning in the last cell when expected.
        expected << " <tr>" << cell(k360Centre, centredBoldItalic("Kalan Bakiyeler"))
                 << cell(k120Sag, rightBoldItalic(remainingTexts.at(0)))
                 << cell(k120Sag, rightBoldItalic(remainingTexts.at(1)))
                 << cell(k120Sag, rightBoldItalic(remainingTexts.at(2)))
                 << cell(k240Centre, warning ? centredBold("KALAN BAKİYELERİNİZ VAR") : kBos)
                 << " </tr>";
        const QStringList typed = r.lines().mid(once);
        QCOMPARE(typed.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) QCOMPARE(typed.at(i), expected.at(i));

        // The next item's block starts its closed totals again from zero.
        r.HTMLKalemBaslik(0, k);
        const int next = static_cast<int>(r.lines().size());
        r.HTMLKalemFinalize(k);
        const QStringList nextLines = r.lines().mid(next);
        // The quantity, amount and weight paragraphs of the new totals row, at offsets 5, 8 and 11
        // as in itemRows.
        QCOMPARE(nextLines.at(5), rightAligned("0 "));
        QCOMPARE(nextLines.at(8), rightAligned("0 EUR"));
        QCOMPARE(nextLines.at(11), rightAligned("0 KG"));
    }

    void closingRow() {
        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(unconnected_, clock);
        // A closing written with no item block open and with a null weight.
        r.HTMLHareketSatir(closingRecord(6.0, QStringLiteral("600.20"), QVariant()));
        QStringList expected;
        // The empty customs office code gives an empty plain paragraph, not the centred style. The
        // registration date and time use the regional date field text.
        expected << " <tr>" << cell(k120, QStringLiteral("    <p class=MsoNormal></p>"))
                 << cell(k120Centre, centred("3.02.2024 14:30:00"))
                 << cell(k120Centre, centred("24340100EX000201")) << cell(k120Sag, rightAligned("6 "))
                 << cell(k120Sag, rightAligned("600,2 EUR")) << cell(k120Sag, rightAligned(" KG"))
                 << cell(k240Centre, kBos) << " </tr>";
        QCOMPARE(r.lines(), expected);

        // The row counts in the totals: a missing weight as 0. No item block was opened, so no
        // unit and no currency code follow the figures.
        r.HTMLKalemFinalize(itemRecord(10.0, QStringLiteral("1000"), 5.0));
        const QStringList totals = r.lines().mid(expected.size());
        QCOMPARE(totals.at(5), rightAligned("6 "));
        QCOMPARE(totals.at(8), rightAligned("600,2 "));
        QCOMPARE(totals.at(11), rightAligned("0 KG"));
    }

    // Each row runs on both servers against the addresses fillCodes wrote: 10 has a name with
    // markup, 12 has a null name, and 0 and 99 have no row.
    void headerRows_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<int>("companyId");
        QTest::addColumn<QDateTime>("tescilTarihi");
        QTest::addColumn<QDateTime>("periodEnd");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("companyCell");
        QTest::addColumn<QString>("dateCell");
        QTest::addColumn<QString>("periodCell");
        QTest::addColumn<QString>("remainingCell");

        const QDateTime registration(QDate(2024, 1, 15), QTime(0, 0));
        // In these rows the days left run from the start of the clock's day to the period end. At
        // 9:00 on 10 March, an end at noon on 11 March is 36 hours, shown as 1,5. An end at 00:00
        // on 7 March with the clock at 00:30 gives exactly -3.
        const QDateTime sabah(QDate(2024, 3, 10), QTime(9, 0));
        for (const char* db : {"sqlite", "postgres"}) {
            QTest::addRow("%s end noon tomorrow", db)
                << db << 10 << registration << QDateTime(QDate(2024, 3, 11), QTime(12, 0)) << sabah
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
                << db << 0 << registration << QDateTime(QDate(2024, 3, 7), QTime(0, 0))
                << QDateTime(QDate(2024, 3, 10), QTime(0, 30)) << ""
                << "15.01.2024"
                << "7.03.2024"
                << "-3";
            // A null registration date leaves the date cell empty after its label.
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
        QFETCH(QDateTime, now);
        QFETCH(QString, companyCell);
        QFETCH(QString, dateCell);
        QFETCH(QString, periodCell);
        QFETCH(QString, remainingCell);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));

        FixedClock clock(now);
        BalanceReport r(*dm(db), clock);
        // The run date is passed in; the days left follow the clock at writing time.
        r.HTMLGeciciBeyannameBaslikBilgileri(QDate(2024, 3, 10), companyId,
                                             QStringLiteral("24340100IM000123"), tescilTarihi,
                                             periodEnd);
        QStringList expected;
        // Header row: the escaped company name, the declaration number, the registration date, the
        // period end, today from the passed date and the days left. The column heading row follows
        // it.
        expected << " <tr>" << cell(k360Centre, bold(companyCell))
                 << cell(k360, bold("Beyanname No: 24340100IM000123"))
                 << cell(k240, bold("Beyanname Tarihi: " + dateCell))
                 << cell(k240, bold("Süre Sonu: " + periodCell))
                 << cell(k120, bold("Bugün: 10.03.2024"))
                 << cell(k120, bold("Kalan Gün: " + remainingCell)) << " </tr>";
        expected << " <tr>" << cell(k240Centre, centredBold("Mal Cinsi"))
                 << cell(k120Centre, centredBold("GTİP")) << cell(k120Centre, centredBold("Menşei"))
                 << cell(k120Centre, centredBold("Miktarı"))
                 << cell(k120Centre, centredBold("Kalem Fiyatı"))
                 << cell(k120Centre, centredBold("Kalem Ağırlığı"))
                 << cell(k120Centre, centredBold("Birim Kıymet"))
                 << cell(k120Centre, centredBold("Birim Ağırlık")) << cell(k360Centre, kBos)
                 << " </tr>";
        const QStringList typed = r.lines();
        QCOMPARE(typed.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) QCOMPARE(typed.at(i), expected.at(i));
    }

    void kodAdiGetirFindsTheName_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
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
            // A code holding a quote and an always-true condition finds nothing, so the code is
            // compared as a value rather than becoming part of the statement.
            QTest::addRow("%s quote in the code is a value", db) << db << "ULKELER"
                                                                 << "X' OR '1'='1"
                                                                 << "" << false;
            // An empty code returns an empty name with found set true;
            // emptyIdAndEmptyCodeRunNoQuery shows that this needs no query.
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
            // Only trailing blanks are ignored; a leading blank makes a different code.
            QTest::addRow("%s leading blank is part of the code", db) << db << "ULKELER"
                                                                      << " DE"
                                                                      << "" << false;
        }
    }

    void kodAdiGetirFindsTheName() {
        QFETCH(QString, db);
        QFETCH(QString, table);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(bool, found);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        // The flag starts as the opposite of the expected value, so a lookup that never sets it
        // fails.
        bool foundOut = !found;
        QCOMPARE(KodAdiGetir(*dm(db), table, code, foundOut), name);
        QCOMPARE(foundOut, found);
    }

    void kodAdiGetirRefusesOtherTables_data() {
        QTest::addColumn<QString>("table");
        QTest::newRow("own table") << "MESAJAYAR";
        // Table names are matched exactly against the code tables. A statement appended to a real
        // name, and a real name in small letters, are both refused.
        QTest::newRow("statement in the name") << "ULKELER; DELETE FROM ADRES; --";
        QTest::newRow("lower case") << "ulkeler";
    }

    void kodAdiGetirRefusesOtherTables() {
        QFETCH(QString, table);
        bool found = true;
        try {
            KodAdiGetir(*sqliteDm_, table, QStringLiteral("DE"), found);
            QFAIL("a table outside the code tables was read");
        } catch (const DatabaseError& e) {
            // The refusal is recognised by its text, which is printed when the check fails.
            QVERIFY2(e.text().contains(QStringLiteral("kod tablosu değil")), qPrintable(e.text()));
        }
        // ADRES still holds the two rows from fillCodes, so the DELETE in the second name never
        // ran.
        QCOMPARE(sqliteDm_->readAll(QStringLiteral("SELECT * FROM ADRES")).size(), 2);
    }

    void firmaAdiGetirFindsTheName_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        for (const char* db : {"sqlite", "postgres"}) {
            // The name comes back unescaped; escaping happens where the header row writes it.
            QTest::addRow("%s known", db) << db << "10"
                                          << "Şükrü Çığ & Oğulları <Dış Ticaret>";
            QTest::addRow("%s null name", db) << db << "12"
                                              << "";
            QTest::addRow("%s no address row", db) << db << "0"
                                                   << "";
            QTest::addRow("%s empty id", db) << db << ""
                                             << "";
            // An id that is not an integer gives an empty name, as a missing row does.
            QTest::addRow("%s not an integer", db) << db << "10 OR 1=1"
                                                   << "";
        }
    }

    void firmaAdiGetirFindsTheName() {
        QFETCH(QString, db);
        QFETCH(QString, id);
        QFETCH(QString, name);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        QCOMPARE(FirmaAdiGetir(*dm(db), id), name);
    }

    void emptyIdAndEmptyCodeRunNoQuery() {
        // The unconnected module throws on any statement.
        bool found = false;
        QCOMPARE(FirmaAdiGetir(unconnected_, QString()), QString());
        // The CodeTable overload sets found true for the empty code without touching the
        // unconnected module.
        QCOMPARE(KodAdiGetir(unconnected_, CodeTable::ULKELER, QString(), found), QString());
        QVERIFY(found);
    }

    void movementFilter_data() {
        QTest::addColumn<BeyannameTuru>("kind");
        QTest::addColumn<int>("company");
        QTest::addColumn<int>("file");
        QTest::addColumn<QString>("filter");
        // Import closings are the company's declarations as consignor with regime digits 3 to 4
        // equal to 53. Only lines pointing at an item of the temporary file count, and only on
        // registered, uncancelled declarations.
        QTest::newRow("import")
            << BeyannameTuru::TemporaryImport << 10 << 100
            << "WHERE D.GONDERICIADRESID = 10 AND SUBSTRING(D.REJIMKODU,3,2) = '53' AND "
               "K.GIKALEMID IN (SELECT KALEMID FROM KALEMLER WHERE DOSYAID = 100)  AND "
               "D.TESCILNO <> ''  AND D.BEYANNAMEIPTAL <> 1 ";
        // Export closings are matched on the consignee, with regime digits 21 or 23.
        QTest::newRow("export")
            << BeyannameTuru::TemporaryExport << 20 << 300
            << "WHERE D.ALICIADRESID = 20 AND (SUBSTRING(D.REJIMKODU,3,2) = '21' OR "
               "SUBSTRING(D.REJIMKODU,3,2) = '23')  AND K.GIKALEMID IN (SELECT KALEMID FROM "
               "KALEMLER WHERE DOSYAID = 300)  AND D.TESCILNO <> ''  AND D.BEYANNAMEIPTAL <> 1 ";
        // Any other kind gets no filter at all.
        QTest::newRow("neither") << BeyannameTuru::Other << 10 << 1 << "";
    }

    void movementFilter() {
        QFETCH(BeyannameTuru, kind);
        QFETCH(int, company);
        QFETCH(int, file);
        QFETCH(QString, filter);
        QCOMPARE(DeclarationReport::movementFilter(kind, company, file), filter);
    }

    void movementFilterOnServer_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QVariant>("tescilNo");
        QTest::addColumn<bool>("chosen");
        // A customer and a declaration of their own per row, so that rows see only their own
        // data.
        QTest::addColumn<int>("company");
        // The counter runs across both servers, so each row gets its own company, 7001 to 7012,
        // and derived ids never repeat on either database.
        int order = 7000;
        for (const char* db : {"sqlite", "postgres"}) {
            QTest::addRow("%s registered", db)
                << db << QVariant(QStringLiteral("24340100IM0007")) << true << ++order;
            QTest::addRow("%s number with a trailing blank", db)
                << db << QVariant(QStringLiteral("24340100IM0008 ")) << true << ++order;
            QTest::addRow("%s empty number", db) << db << QVariant(QString("")) << false << ++order;
            QTest::addRow("%s blank number", db)
                << db << QVariant(QStringLiteral(" ")) << false << ++order;
            QTest::addRow("%s several blanks", db)
                << db << QVariant(QStringLiteral("   ")) << false << ++order;
            // A null string variant, which writes NULL as the registration number.
            QTest::addRow("%s no number", db)
                << db << QVariant(QMetaType::fromType<QString>()) << false << ++order;
        }
    }

    // A closing declaration whose registration number is blanks only is not registered: the
    // customs database's collation sees " " as empty, and so must the other servers.
    void movementFilterOnServer() {
        QFETCH(QString, db);
        QFETCH(QVariant, tescilNo);
        QFETCH(bool, chosen);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        const TDM1& d = *dm(db);
        QFETCH(int, company);
        // The temporary import with one item, and the declaration that closes the item. Ids ten
        // apart: the closing rows take the next free id.
        const int temporary = 10 * company;
        const qint64 item = 10 * company;
        d.exec(QStringLiteral("INSERT INTO DOSYALAR (DOSYAID, ALICIADRESID, TESCILNO, REJIMKODU, "
                              "BEYANNAMEIPTAL) VALUES (?, ?, 'GI', '5300', 0)"),
               {temporary, company});
        d.exec(QStringLiteral("INSERT INTO KALEMLER (KALEMID, DOSYAID, KALEMSIRANO) VALUES (?, ?, "
                              "1)"),
               {item, temporary});
        // The closing file's id is left to the database. Regime 4053 has 53 in digits 3 to 4, as
        // the import filter requires.
        d.exec(QStringLiteral("INSERT INTO DOSYALAR (GONDERICIADRESID, TESCILNO, REJIMKODU, "
                              "BEYANNAMEIPTAL) VALUES (?, ?, '4053', 0)"),
               {company, tescilNo});
        // The temporary file sets only a consignee, so a lookup by consignor finds just the
        // closing file.
        const QList<QSqlRecord> inserted = d.readAll(
            QStringLiteral("SELECT DOSYAID FROM DOSYALAR WHERE GONDERICIADRESID = ?"), {company});
        QCOMPARE(inserted.size(), 1);
        d.exec(QStringLiteral("INSERT INTO KALEMLER (DOSYAID, KALEMSIRANO, GIKALEMID) VALUES (?, "
                              "1, ?)"),
               {inserted.first().value(0), item});
        // The dialect-aware filter overload, run through the movement query on the server itself.
        const QList<QSqlRecord> movements =
            d.readAll(DeclarationReport::movementQuery(DeclarationReport::movementFilter(
                BeyannameTuru::TemporaryImport, company, temporary, d.dialect())));
        // Blank-only and null numbers are dropped on both servers, while a real number with a
        // trailing blank is kept.
        QCOMPARE(movements.size(), chosen ? 1 : 0);
        if (chosen)
            QCOMPARE(movements.first().value(QStringLiteral("GIKALEMID")).toLongLong(), item);
    }

    void statements() {
        // The exact statement texts, line breaks included. The filter text is placed unchanged
        // after the join.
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
        const int company = 7500;
        const int temporary = 750000;
        d.exec(QStringLiteral("INSERT INTO DOSYALAR (DOSYAID, ALICIADRESID, TESCILNO, REJIMKODU, "
                              "BEYANNAMEIPTAL) VALUES (?, ?, 'GI', '5300', 0)"),
               {temporary, company});
        // The declaration's items, the second with the lower id.
        const QString insertItem = QStringLiteral(
            "INSERT INTO KALEMLER (KALEMID, DOSYAID, KALEMSIRANO, MIKTAR31, FATURATUTARI, "
            "NETAGIRLIK, GIKALEMID) VALUES (?, ?, ?, 10, 100, 10, ?)");
        // The first item in order has the higher id, 750020.
        d.exec(insertItem, {750020, temporary, 1, QVariant()});
        d.exec(insertItem, {750010, temporary, 2, QVariant()});
        // Two closing declarations; the later file holds the lower item ids.
        const QString insertFile = QStringLiteral(
            "INSERT INTO DOSYALAR (DOSYAID, GONDERICIADRESID, TESCILNO, REJIMKODU, "
            "BEYANNAMEIPTAL) VALUES (?, ?, ?, '4053', 0)");
        d.exec(insertFile, {750001, company, QStringLiteral("KAPAT-A")});
        d.exec(insertFile, {750002, company, QStringLiteral("KAPAT-B")});
        // Closing lines for 750020 are 750101, 750103 and 750105 in files A, B and A; for 750010
        // they are 750102 and 750104 in B and A. Ordered by line id they read A B A and B A,
        // whatever the file order.
        d.exec(insertItem, {750105, 750001, 1, 750020});
        d.exec(insertItem, {750103, 750002, 1, 750020});
        d.exec(insertItem, {750104, 750001, 2, 750010});
        d.exec(insertItem, {750102, 750002, 2, 750010});
        d.exec(insertItem, {750101, 750001, 3, 750020});
        const QString insertAlternative = QStringLiteral(
            "INSERT INTO GECICIALTERNATIF (GECICIALTERNATIFID, KALEMID, TESCILNO) VALUES (?, ?, "
            "?)");
        // ALT-1 and ALT-3 belong to 750020 and ALT-2 to 750010, inserted out of id order.
        d.exec(insertAlternative, {750202, 750010, QStringLiteral("ALT-2")});
        d.exec(insertAlternative, {750201, 750020, QStringLiteral("ALT-1")});
        d.exec(insertAlternative, {750203, 750020, QStringLiteral("ALT-3")});

        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(d, clock);
        WatchedDeclaration b;
        b.dosyaId = temporary;
        b.kind = BeyannameTuru::TemporaryImport;
        b.companyId = company;
        // Builds the full report for the temporary import, its items and their closings, from the
        // database.
        DeclarationReport::build(r, d, clock.today(), b);

        // The registration numbers of the closing rows, block by block, in the items' order.
        QStringList blocks;
        QString blok;
        for (const QString& row : r.lines()) {
            // A rowspan cell opens each item's heading row. Its count starts a new block label
            // such as 8:, and every registration number found after it joins that block.
            if (row.contains(QLatin1String("rowspan="))) {
                if (!blok.isEmpty()) blocks << blok;
                blok = row.section(QLatin1String("rowspan="), 1).section(QLatin1Char(' '), 0, 0) +
                       QLatin1Char(':');
            }
            for (const char* no : {"KAPAT-A", "KAPAT-B", "ALT-1", "ALT-2", "ALT-3"})
                if (row.contains(QLatin1String(no))) blok += QLatin1Char(' ') + QLatin1String(no);
        }
        // No later rowspan closes the last block, so it is added here.
        blocks << blok;
        const QList<QSqlRecord> items = d.readAll(DeclarationReport::itemsQuery(temporary));
        QCOMPARE(items.size(), 2);
        QStringList expected;
        // Expected blocks follow the items query's own row order, so the check holds in whatever
        // order the server returns items. 750020 has two alternatives and three closings, so its
        // rowspan is 5 + 3 = 8; 750010 has one and two, giving 6.
        for (const QSqlRecord& k : items)
            expected << (k.value(0).toInt() == 750020
                             ? QStringLiteral("8: ALT-1 ALT-3 KAPAT-A KAPAT-B KAPAT-A")
                             : QStringLiteral("6: ALT-2 KAPAT-B KAPAT-A"));
        QCOMPARE(blocks, expected);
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
        const QString insertFile = QStringLiteral(
            "INSERT INTO DOSYALAR (DOSYAID, ALICIADRESID, GONDERICIADRESID, TESCILNO, REJIMKODU, "
            "BEYANNAMEIPTAL) VALUES (?, 5, 6, ?, ?, 0)");
        const QString insertTemporary = QStringLiteral(
            "INSERT INTO GECICI (GECICIID, DOSYAID, SUREBITISTARIHI, KAPATILDI) VALUES (?, ?, ?, "
            "?)");
        // The period ends on 1 April at 17:00. From 10 March that is 22 days; the hour does not
        // count.
        const QDateTime son(QDate(2024, 4, 1), QTime(17, 0));
        // A temporary export with a closed record and an open one.
        d.exec(insertFile, {760001, QStringLiteral("GC-1"), QStringLiteral("2300")});
        d.exec(insertTemporary, {761001, 760001, son.addDays(-40), 1});
        d.exec(insertTemporary, {761002, 760001, son, 0});
        // A temporary import whose only record is closed, beside an open one of another file.
        d.exec(insertFile, {760002, QStringLiteral("GI-2"), QStringLiteral("5300")});
        d.exec(insertTemporary, {761003, 760002, son, 1});
        d.exec(insertTemporary, {761004, 760099, son, 0});
        // A release for free circulation, and a file without a regime code.
        d.exec(insertFile, {760003, QStringLiteral("SS-3"), QStringLiteral("4000")});
        d.exec(insertFile, {760004, QStringLiteral("BOS-4"), QVariant()});

        using R = DeclarationReport::Lookup::Result;
        const QDate today(2024, 3, 10);
        // The export's open record 761002 is chosen over the closed 761001 of the same file.
        const DeclarationReport::Lookup acik = DeclarationReport::find(d, 760001, today);
        QCOMPARE(acik.result, R::Found);
        QCOMPARE(acik.declaration.geciciId, 761002);
        QCOMPARE(acik.declaration.dosyaId, 760001);
        QCOMPARE(acik.declaration.kind, BeyannameTuru::TemporaryExport);
        QCOMPARE(acik.declaration.companyId, 6);  // the consignor of an export
        QCOMPARE(acik.declaration.tescilNo, QStringLiteral("GC-1"));
        QCOMPARE(acik.declaration.daysLeft, 22);

        // With only a closed record, the result says so and still gives the file's regime code.
        const DeclarationReport::Lookup closed = DeclarationReport::find(d, 760002, today);
        QCOMPARE(closed.result, R::NoOpenRecord);
        QCOMPARE(closed.regimeCode, QStringLiteral("5300"));

        const DeclarationReport::Lookup freeCirculation = DeclarationReport::find(d, 760003, today);
        QCOMPARE(freeCirculation.result, R::NotTemporary);
        QCOMPARE(freeCirculation.regimeCode, QStringLiteral("4000"));
        // A file without a regime code counts as not temporary.
        QCOMPARE(DeclarationReport::find(d, 760004, today).result, R::NotTemporary);

        // The open record of a file that is not in DOSYALAR does not make it one.
        QCOMPARE(DeclarationReport::find(d, 760099, today).result, R::NoFile);
        QCOMPARE(DeclarationReport::find(d, 769999, today).result, R::NoFile);
    }

    // build with regime 4000 throws before writing a single line.
    void unknownRegimeIsRefused() {
        FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        BalanceReport r(*sqliteDm_, clock);
        WatchedDeclaration b;
        b.dosyaId = 1;
        b.rejimKodu = QStringLiteral("4000");
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 DeclarationReport::build(r, *sqliteDm_, QDate(2024, 3, 10), b));
        QVERIFY(r.lines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestReportBalance)
#include "test_report_balance.moc"
