/*
 * Checks the exact money type, the Turkish code page converter and the text helpers of the balance
 * report with data-driven QTest slots. Each slot ending in _data builds a table whose columns the
 * slot of the same name fetches by name and type, so a column added to one must be fetched with
 * the same type in the other. initTestCase switches the regional format to tr_TR before any row
 * runs, so the parsing rows prove that a decimal comma is still refused there, while
 * numberFieldText is expected to write one. The code page rows are checked against the system's
 * iconv converter as well as against fixed byte strings.
 */
#include <iconv.h>

#include <QTest>
#include <limits>

#include "helpers/RegionalFormat.h"
#include "report/Cp1254.h"
#include "report/Currency.h"
#include "report/ValueText.h"

// Registers Currency with Qt's meta-type system so a Currency value can be held in a QVariant.
Q_DECLARE_METATYPE(Currency)

// Money, the stored code page and the escaping of database texts: the pieces of the balance
// list that must be exact to the digit and to the byte.
class TestReportValues : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every other slot, so each row below sees the Turkish number format, which
    // writes a comma before the decimals.
    void initTestCase() { RegionalFormat::instance().configure(QStringLiteral("tr_TR")); }

    void currencyFromVariant_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("units");

        // A null variant and a null string both count as a valid zero, not as a failure.
        QTest::newRow("null") << QVariant() << true << qint64(0);
        QTest::newRow("null text") << QVariant(QMetaType(QMetaType::QString)) << true << qint64(0);
        // Amounts are counted in ten-thousandths: 1000.30 × 10000 = 10003000 units.
        QTest::newRow("numeric text")
            << QVariant(QStringLiteral("1000.30")) << true << qint64(10003000);
        QTest::newRow("money text")
            << QVariant(QStringLiteral("1234.5600")) << true << qint64(12345600);
        QTest::newRow("negative text") << QVariant(QStringLiteral("-0.01")) << true << qint64(-100);
        // 922337203685477.58 × 10000 = 9223372036854775800, still below the 64-bit limit of
        // 9223372036854775807, but it has more digits than a double carries exactly, so the text
        // must be read digit by digit.
        QTest::newRow("numeric(18,2) maximum beyond a double's digits")
            << QVariant(QStringLiteral("922337203685477.58")) << true
            << qint64(9223372036854775800);
        // The fifth decimal is half a unit: 0.00005 is 0.5 units and goes to the even 0, while
        // 0.00015 is 1.5 units and goes to the even 2.
        QTest::newRow("fifth decimal half to even, down")
            << QVariant(QStringLiteral("0.00005")) << true << qint64(0);
        QTest::newRow("fifth decimal half to even, up")
            << QVariant(QStringLiteral("0.00015")) << true << qint64(2);
        // 0.000051 is 0.51 units, above half, so it rounds up to 1.
        QTest::newRow("fifth decimal above half")
            << QVariant(QStringLiteral("0.000051")) << true << qint64(1);
        QTest::newRow("negative half to even")
            << QVariant(QStringLiteral("-0.00015")) << true << qint64(-2);
        // Whole numbers are scaled by 10000: 3 gives 30000 and -7 gives -70000.
        QTest::newRow("integer") << QVariant(qint64(3)) << true << qint64(30000);
        QTest::newRow("int") << QVariant(int(-7)) << true << qint64(-70000);
        // A double is read through its shortest text: the binary neighbour of 0.1 must not
        // turn into 0.0999 or 0.1000000000000000055.
        QTest::newRow("double 0.1") << QVariant(0.1) << true << qint64(1000);
        QTest::newRow("double 1000.3") << QVariant(1000.3) << true << qint64(10003000);
        // The double sum is 1000.3000000000001; rounding its text at the fourth decimal still
        // gives exactly 10003000.
        QTest::newRow("double 400.1 + 600.2 noise")
            << QVariant(400.1 + 600.2) << true << qint64(10003000);
        // The shortest text of this double is in exponent form, so exponents must be read: 1.5e-7
        // is 0.0015 units, which rounds to 0.
        QTest::newRow("double in exponent form") << QVariant(1.5e-7) << true << qint64(0);
        // 2.5e-5 is 0.25 units and rounds to 0; 1.5e-4 on the next row is 1.5 units and rounds to
        // the even 2.
        QTest::newRow("double 2.5e-5 half to even") << QVariant(2.5e-5) << true << qint64(0);
        QTest::newRow("double 1.5e-4") << QVariant(1.5e-4) << true << qint64(2);
        // 1e30 is far beyond the range, so the flag is false and the units come back as 0.
        QTest::newRow("out of range text")
            << QVariant(QStringLiteral("1e30")) << false << qint64(0);
        // 1e18 × 10000 = 1e22, above the largest count of 9223372036854775807.
        QTest::newRow("out of range integer")
            << QVariant(qint64(1000000000000000000)) << false << qint64(0);
        // A decimal comma is refused even though initTestCase set the Turkish format.
        QTest::newRow("not a number") << QVariant(QStringLiteral("12,50")) << false << qint64(0);
        QTest::newRow("infinite double") << QVariant(qInf()) << false << qint64(0);
    }

    void currencyFromVariant() {
        QFETCH(QVariant, value);
        QFETCH(bool, ok);
        QFETCH(qint64, units);
        // The flag starts as the opposite of the expected result, so the row only passes if the
        // call writes it in both the success and the failure case.
        bool okOut = !ok;
        const Currency c = Currency::fromVariant(value, &okOut);
        QCOMPARE(okOut, ok);
        QCOMPARE(c.units(), units);
    }

    // The whole range of a signed 64-bit count of ten-thousandths, one past it, and the digits
    // that round across its end.
    void currencyTextAtTheEdges_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("units");

        const qint64 largest = std::numeric_limits<qint64>::max();
        // The largest count, 9223372036854775807 units, written with its four decimals.
        QTest::newRow("largest amount") << "922337203685477.5807" << true << largest;
        QTest::newRow("one past the largest") << "922337203685477.5808" << false << qint64(0);
        // The range is symmetric: minus the largest count is accepted, but the 64-bit minimum, one
        // unit further, is refused.
        QTest::newRow("largest negative") << "-922337203685477.5807" << true << -largest;
        QTest::newRow("one past the largest negative")
            << "-922337203685477.5808" << false << qint64(0);
        QTest::newRow("largest in exponent form") << "9.223372036854775807e14" << true << largest;
        QTest::newRow("largest with zeros in front")
            << "000000000922337203685477.5807" << true << largest;
        // Half a unit above the largest count: its last unit 7 is odd, so rounding to even goes up
        // to ...808, which is out of range.
        QTest::newRow("half rounds across the end")
            << "922337203685477.58075" << false << qint64(0);
        // Half a unit above ...806: that unit is even, so the result stays at largest - 1 instead
        // of rounding up.
        QTest::newRow("half stays on the even last unit")
            << "922337203685477.58065" << true << largest - 1;
        QTest::newRow("below half at the end") << "922337203685477.580749999" << true << largest;
        QTest::newRow("negative half stays on the even last unit")
            << "-922337203685477.58065" << true << -(largest - 1);
        QTest::newRow("twenty whole digits") << "99999999999999999999" << false << qint64(0);
        // The exponent moves the point ten places left: 1234567890123.4567890123 × 10000 =
        // 12345678901234567.890123, rounded to 12345678901234568.
        QTest::newRow("many digits brought down by the exponent")
            << "12345678901234567890123e-10" << true << qint64(12345678901234568);
        // After the exponent this is 999999999999999.9999999999, which is about 1e19 units and
        // still out of range.
        QTest::newRow("many digits still too large")
            << "9999999999999999999999999e-10" << false << qint64(0);
        QTest::newRow("smallest unit") << "0.0001" << true << qint64(1);
        QTest::newRow("smallest negative unit") << "-0.0001" << true << qint64(-1);
    }

    void currencyTextAtTheEdges() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, units);
        bool okOut = !ok;
        // Unlike fromVariant, this reads only text, so the edge amounts never pass through a
        // double.
        const Currency c = Currency::fromDecimalText(text, &okOut);
        QCOMPARE(okOut, ok);
        QCOMPARE(c.units(), units);
    }

    // Shows that exact units close a balance to zero where the double sum of the same amounts does
    // not.
    void currencySumsAreExact() {
        // The double sum of these is 1000.3000000000001; money must close to exactly zero.
        const Currency amount = Currency::fromVariant(QStringLiteral("1000.30"));
        const Currency closed = Currency::fromVariant(400.1) + Currency::fromVariant(600.2);
        QCOMPARE((amount - closed).units(), qint64(0));
        QVERIFY(400.1 + 600.2 != 1000.3);

        Currency total;
        for (int i = 0; i < 10; ++i) total += Currency::fromVariant(0.1);
        QCOMPARE(total.units(), qint64(10000));
        QCOMPARE(total.toDouble(), 1.0);
    }

    void unitValue_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("units");

        // 0.01 is 100 units; 100 / 8 = 12.5, which goes to the even 12, and 0.03 gives 300 / 8 =
        // 37.5, which goes to the even 38.
        QTest::newRow("halfway rounds down to even") << "0.01" << 8.0 << qint64(12);
        QTest::newRow("halfway rounds up to even") << "0.03" << 8.0 << qint64(38);
        // 1000000 / 3 = 333333.33..., cut to 333333; the negative row mirrors it.
        QTest::newRow("thirds") << "100" << 3.0 << qint64(333333);
        QTest::newRow("negative thirds") << "-100" << 3.0 << qint64(-333333);
        QTest::newRow("negative halfway to even") << "-0.01" << 8.0 << qint64(-12);
        QTest::newRow("above halfway") << "0.05" << 8.0 << qint64(62);
        // 0.3 has no exact binary form, yet 300000 / 0.3 must come out as exactly 1000000 units.
        QTest::newRow("fractional quantity") << "30" << 0.3 << qint64(1000000);
        // Dividing by zero, of either sign, gives 0 units here rather than an overflow.
        QTest::newRow("zero quantity") << "100" << 0.0 << qint64(0);
        QTest::newRow("negative zero quantity") << "100" << -0.0 << qint64(0);
        // 9e18 units divided by 1e-9 leaves the range, so the quotient is 0 units.
        QTest::newRow("quotient out of range") << "900000000000000" << 1e-9 << qint64(0);
        QTest::newRow("not a number quantity") << "100" << qQNaN() << qint64(0);
        // At the ends of the range, where a double no longer holds every unit: the quotient is
        // exact, and so is its rounding.
        const qint64 largest = std::numeric_limits<qint64>::max();
        QTest::newRow("largest amount by one") << "922337203685477.5807" << 1.0 << largest;
        QTest::newRow("largest amount by minus one") << "922337203685477.5807" << -1.0 << -largest;
        // 9223372036854775807 / 3 = 3074457345618258602.33..., which needs exact integer division,
        // since a double cannot hold every unit at this size.
        QTest::newRow("largest amount by three")
            << "922337203685477.5807" << 3.0 << qint64(3074457345618258602);
        // ...805 / 2 ends in .5, so it goes to the even neighbour ...902 below; the negative row's
        // -...903.5 goes to the even -...904.
        QTest::newRow("large halfway to the even neighbour below")
            << "922337203685477.5805" << 2.0 << qint64(4611686018427387902);
        QTest::newRow("largest negative halfway to even")
            << "-922337203685477.5807" << 2.0 << qint64(-4611686018427387904);
        // Dividing by 0.5 doubles the largest count, and dividing by just under 1 lifts it past
        // the limit, so both give 0.
        QTest::newRow("largest amount by one half is out of range")
            << "922337203685477.5807" << 0.5 << qint64(0);
        QTest::newRow("largest amount by just under one is out of range")
            << "922337203685477.5807" << 0.9999999999999999 << qint64(0);
        QTest::newRow("one unit halved rounds to even zero") << "0.0001" << 2.0 << qint64(0);
        QTest::newRow("three units halved rounds to even two") << "0.0003" << 2.0 << qint64(2);
        // A huge divisor gives a quotient far below half a unit, so the result is 0; the smallest
        // subnormal divisor on the next row overflows instead and also yields 0.
        QTest::newRow("one unit by a huge quantity") << "0.0001" << 1e300 << qint64(0);
        QTest::newRow("one unit by the smallest quantity") << "0.0001" << 5e-324 << qint64(0);
        // The two signs cancel: 300 / 8 = 37.5, which rounds to the even 38.
        QTest::newRow("negative amount by negative quantity") << "-0.03" << -8.0 << qint64(38);
    }

    void unitValue() {
        QFETCH(QString, amount);
        QFETCH(double, quantity);
        QFETCH(qint64, units);
        bool ok = false;
        // The amount is read from text so that the edge rows start exactly at their units.
        const Currency t = Currency::fromDecimalText(amount, &ok);
        QVERIFY(ok);
        QCOMPARE(Currency::quotient(t, quantity).units(), units);
    }

    void cp1254Encode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        // Plain ASCII, HTML markup and CR LF included, passes through byte for byte.
        QTest::newRow("ascii unchanged") << QStringLiteral("<p class=MsoNormal>&nbsp;</p>\r\n")
                                         << QByteArray("<p class=MsoNormal>&nbsp;</p>\r\n");
        QTest::newRow("Turkish capitals")
            << QStringLiteral("ÇĞİÖŞÜ") << QByteArray("\xC7\xD0\xDD\xD6\xDE\xDC");
        QTest::newRow("Turkish small letters")
            << QStringLiteral("çğıöşü") << QByteArray("\xE7\xF0\xFD\xF6\xFE\xFC");
        QTest::newRow("euro and dash") << QStringLiteral("€–") << QByteArray("\x80\x96");
        QTest::newRow("no-break space") << QStringLiteral("a\u00A0b")
                                        << QByteArray(
                                               "a\xA0"
                                               "b");
        // A character with no byte in the code page is written as a decimal character reference
        // instead of being dropped.
        QTest::newRow("letter outside the code page")
            << QStringLiteral("Ahmet ✓ Ltd") << QByteArray("Ahmet &#10003; Ltd");
        QTest::newRow("Latin letter of another code page") << QStringLiteral("Łódź")
                                                           << QByteArray(
                                                                  "&#321;\xF3"
                                                                  "d&#378;");
        // A surrogate pair is encoded as one code point, giving a single reference, not two.
        QTest::newRow("surrogate pair is one character")
            << QString::fromUcs4(U"x\U0001F600y") << QByteArray("x&#128512;y");
        // A lone surrogate has no code point of its own and is written as the reference for
        // U+FFFD.
        QTest::newRow("lone surrogate")
            << QString(QChar(0xD800)) + QStringLiteral("z") << QByteArray("&#65533;z");
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void cp1254Encode() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Cp1254::encode(text), bytes);
    }

    // Every byte that decodes to a real character must encode back to that same byte; bytes that
    // decode to U+FFFD are undefined and are skipped.
    void cp1254RoundTripsEveryDefinedByte() {
        int defined = 0;
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, static_cast<char>(b));
            const QString decoded = Cp1254::decode(one);
            if (decoded == QString(QChar(0xFFFD))) continue;
            ++defined;
            QCOMPARE(Cp1254::encode(decoded), one);
        }
        // The code page leaves only a handful of bytes in 0x80-0x9F undefined.
        QVERIFY2(defined >= 249, qPrintable(QString::number(defined)));
    }

    // The program's own table against the system's converter, byte by byte.
    void cp1254TableMatchesSystemConverter() {
        // iconv_open signals failure by returning (iconv_t)-1, which would make every later iconv
        // call invalid.
        iconv_t cd = iconv_open("UTF-32LE", "CP1254");
        QVERIFY(cd != reinterpret_cast<iconv_t>(-1));
        for (int b = 0; b < 256; ++b) {
            char entry = static_cast<char>(b);
            char32_t out = 0;
            char* gp = &entry;
            char* cp = reinterpret_cast<char*>(&out);
            size_t inLeft = 1, outLeft = sizeof out;
            // Resets the converter's state before each byte, so a failed conversion cannot affect
            // the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // iconv returns (size_t)-1 for a byte it cannot map; such a byte is expected to decode
            // to U+FFFD.
            const bool isMapped = iconv(cd, &gp, &inLeft, &cp, &outLeft) != static_cast<size_t>(-1);
            const QString expected =
                isMapped ? QString::fromUcs4(&out, 1) : QString(QChar(0xFFFD));
            QCOMPARE(Cp1254::decode(QByteArray(1, entry)), expected);
        }
        iconv_close(cd);
    }

    // A report file kept as text gives its bytes back, every byte value included.
    void cp1254LosslessRoundTrip() {
        // Every byte value from 0 to 255, in order.
        QByteArray all;
        for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
        // Unlike decode, decodeLossless gives each byte its own character, undefined bytes
        // included, so the size equals the byte count.
        const QString text = Cp1254::decodeLossless(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(text.mid(0xD0, 1), QStringLiteral("Ğ"));
        QCOMPARE(text.at(0x81), QChar(0x81));  // undefined: its own control character
        // encodeExact returns a value only when every character maps back to a byte, which is what
        // gives the file its original bytes again.
        const std::optional<QByteArray> back = Cp1254::encodeExact(text);
        QVERIFY(back);
        QCOMPARE(*back, all);
    }

    void cp1254ExactRefusesForeignCharacters_data() {
        QTest::addColumn<QString>("text");
        // Each row holds at least one character that has no byte, so encodeExact returns an empty
        // optional instead of writing references as encode does.
        QTest::newRow("check mark") << QStringLiteral("Ahmet ✓ Ltd");
        QTest::newRow("Polish letter") << QStringLiteral("Łódź");
        // U+FFFD itself has no byte, so text that went through the lossy decode cannot be written
        // back exactly.
        QTest::newRow("replacement character") << QString(QChar(0xFFFD));
        QTest::newRow("lone surrogate") << QString(QChar(0xD800));
    }

    void cp1254ExactRefusesForeignCharacters() {
        QFETCH(QString, text);
        QVERIFY(!Cp1254::encodeExact(text));
    }

    void html_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Quotes and Turkish letters stay as they are; the rows below show that &, < and > are
        // escaped.
        QTest::newRow("plain text unchanged") << QStringLiteral("Şükrü Çığ A.Ş. \"x\" 'y'")
                                              << QStringLiteral("Şükrü Çığ A.Ş. \"x\" 'y'");
        QTest::newRow("ampersand") << "Ak & Kara"
                                   << "Ak &amp; Kara";
        QTest::newRow("markup") << "<b>kalın</b>"
                                << "&lt;b&gt;kalın&lt;/b&gt;";
        // An entity in the data is escaped again, so the report shows the text instead of a blank.
        QTest::newRow("entity stays visible") << "&nbsp;"
                                              << "&amp;nbsp;";
        QTest::newRow("empty") << QString() << QString();
    }

    void html() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ValueText::html(text), expected);
    }

    void firstCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString fifty =
            QStringLiteral("ÇELİK BORU DİKİŞSİZ SICAK HADDELENMİŞ 50 KARAKTERLİK ");
        // Fifty characters are cut to the first 34.
        QTest::newRow("fifty characters cut to 34") << fifty.left(50) << fifty.left(34);
        QTest::newRow("twenty characters whole")
            << QStringLiteral("ALÜMİNYUM LEVHA 2 MM") << QStringLiteral("ALÜMİNYUM LEVHA 2 MM");
        QTest::newRow("exactly 34") << fifty.left(34) << fifty.left(34);
        // Each emoji is one character but two UTF-16 units, so 34 characters are 68 units;
        // counting units would cut after 17 emoji.
        const QString pairs = QString::fromUcs4(U"\U0001F600").repeated(40);
        QTest::newRow("surrogate pairs count once") << pairs << pairs.left(68);
    }

    void firstCharacters() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // 34 is the character limit that every row is built around.
        QCOMPARE(ValueText::firstCharacters(text, 34), expected);
    }

    void numberFieldText_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        // A null value gives an empty field, not "0".
        QTest::newRow("null") << QVariant() << QString();
        // Trailing zeros are dropped and the Turkish comma is used: "1000.30" gives "1000,3", and
        // "8.00" gives "8".
        QTest::newRow("numeric text") << QVariant(QStringLiteral("1000.30")) << "1000,3";
        QTest::newRow("whole numeric text") << QVariant(QStringLiteral("8.00")) << "8";
        QTest::newRow("double") << QVariant(0.3) << "0,3";
        QTest::newRow("integer") << QVariant(qint64(12)) << "12";
    }

    void numberFieldText() {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(ValueText::numberFieldText(value), expected);
    }
};

// Creates a QCoreApplication without a GUI and runs every private slot of the class.
QTEST_GUILESS_MAIN(TestReportValues)
#include "test_report_values.moc"
