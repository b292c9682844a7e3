/*
 * Checks RegionalFormat, one process-wide instance reconfigured by locale name, for its general
 * number form, short date, long time and date field text. generalNumber runs a fixed table of
 * cases under tr_TR and en_US. generalNumberMatchesQtConversion compares the hand-written form
 * with numberTextByQt over twenty thousand generated values per locale. Every slot reconfigures
 * the same shared instance, so cleanup sets it back to tr_TR after each test function and no
 * locale carries over into the next. nullDateGivesEmptyText sets no locale of its own and relies
 * on that.
 */
#include <QTest>
#include <cmath>

#include "helpers/RegionalFormat.h"

namespace {
// The general number form through Qt's own conversion to fifteen significant digits.
QString numberTextByQt(double value, const QString& decimalSeparator) {
    // Scientific form with fourteen decimals gives fifteen significant digits, already rounded,
    // e.g. 123456.789 becomes 1.23456789000000e+05. The sign is added back by hand below, so -0.0
    // comes out as 0 because -0.0 < 0 is false.
    const QString s = QString::number(std::fabs(value), 'e', 14);
    const int ePos = s.indexOf(QLatin1Char('e'));
    QString digits = s.left(ePos);
    digits.remove(QLatin1Char('.'));
    // The exponent after the 'e', so +05 gives 5 and -07 gives -7. The mantissa digits have lost
    // their point, so 1.50000000000000 becomes 150000000000000.
    const int exponent = s.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    QString out = value < 0 ? QStringLiteral("-") : QString();
    // Exponent form from 1E15 up and below 1E-5. Digits 15 with exponent -7 give 1,5E-7 under
    // tr_TR, and the exponent has no plus sign and no padding.
    if (exponent >= 15 || exponent < -5) {
        out += digits.at(0);
        if (digits.size() > 1) out += decimalSeparator + digits.mid(1);
        out += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent >= 0) {
        // Plain form with exponent+1 integer digits. 123456789 at exponent 5 splits as 123456,789,
        // and 1234567 at exponent 6 needs no padding; digits shorter than the integer part are
        // padded with zeros.
        const int intLen = exponent + 1;
        if (digits.size() <= intLen)
            out += digits + QString(intLen - digits.size(), QLatin1Char('0'));
        else
            out += digits.left(intLen) + decimalSeparator + digits.mid(intLen);
    } else {
        // Exponents -1 to -5 get a leading 0 and then -exponent-1 zeros, so digit 1 at exponent -5
        // gives 0,00001 with four zeros.
        out += QLatin1Char('0') + decimalSeparator + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return out;
}
}  // namespace

// The general number form, short date and long time that every report cell and console line
// shows, under the Turkish regional settings and under another region.
class TestRegionalFormat : public QObject {
    Q_OBJECT

private slots:
    // The instance is shared by all slots, so each test function ends back on Turkish settings.
    void cleanup() { RegionalFormat::instance().configure(QStringLiteral("tr_TR")); }

    void generalNumber_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");

        struct Case {
            const char* name;
            double value;
            const char* tr;
            const char* en;
        };
        const Case cases[] = {
            {"zero", 0.0, "0", "0"},
            {"negative zero", -0.0, "0", "0"},
            {"one", 1.0, "1", "1"},
            {"minus one", -1.0, "-1", "-1"},
            {"half", 0.5, "0,5", "0.5"},
            {"1E15 switches to exponent", 1e15, "1E15", "1E15"},
            {"fifteen nines stay plain", 999999999999999.0, "999999999999999", "999999999999999"},
            {"0.00001 stays plain", 0.00001, "0,00001", "0.00001"},
            {"below 0.00001 is exponent", 0.000001, "1E-6", "1E-6"},
            {"small with fraction", 1.5e-7, "1,5E-7", "1.5E-7"},
            {"four decimals", 33.3333, "33,3333", "33.3333"},
            {"floating-point remainder", -2.77555756156289E-17, "-2,77555756156289E-17",
             "-2.77555756156289E-17"},
            {"no thousands separator", 123456.789, "123456,789", "123456.789"},
            {"binary noise rounded away", 0.1 + 0.2, "0,3", "0.3"},
            {"sixteen digits rounded to fifteen", 1234567890123456.0, "1,23456789012346E15",
             "1.23456789012346E15"},
            {"rounding carries into exponent", 999999999999999.9, "1E15", "1E15"},
            {"whole number from fraction", 2.0000000000000004, "2", "2"},
            {"negative fraction", -0.25, "-0,25", "-0.25"},
            {"large exponent", 1.25e20, "1,25E20", "1.25E20"},
            {"tie at the sixteenth digit rounds away from zero", 100000000000000.5,
             "100000000000001", "100000000000001"},
            {"negative tie rounds away from zero", -100000000000000.5, "-100000000000001",
             "-100000000000001"},
            {"tie carries into exponent", 999999999999999.5, "1E15", "1E15"},
            {"negative with fifteen digits", -123456789012.345, "-123456789012,345",
             "-123456789012.345"},
            {"large whole amount without grouping", 1234567.0, "1234567", "1234567"},
            {"just below 0.00001 is exponent", -0.0000099, "-9,9E-6", "-9.9E-6"},
            {"largest double", 1.7976931348623157e308, "1,79769313486232E308",
             "1.79769313486232E308"},
            {"smallest denormal", 4.9406564584124654e-324, "4,94065645841247E-324",
             "4.94065645841247E-324"},
        };
        // Each case becomes two rows, one per locale, with a tr or en prefix in the name so a
        // failure shows which region produced it.
        for (const Case& c : cases) {
            QTest::addRow("tr %s", c.name) << "tr_TR" << c.value << QString::fromUtf8(c.tr);
            QTest::addRow("en %s", c.name) << "en_US" << c.value << QString::fromUtf8(c.en);
        }
    }

    void generalNumber() {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, expected);
        RegionalFormat::instance().configure(locale);
        QCOMPARE(RegionalFormat::instance().generalNumber(value), expected);
    }

    // The form is written by hand for speed; it must give the very text of a plain Qt number
    // conversion rounded to fifteen digits, over values of every size and sign.
    void generalNumberMatchesQtConversion() {
        const QStringList locales = {QStringLiteral("tr_TR"), QStringLiteral("en_US")};
        for (const QString& yer : locales) {
            RegionalFormat::instance().configure(yer);
            const QString decimalSeparator = RegionalFormat::instance().decimalSeparator();
            // A fixed seed and a linear congruential step give the same 20000 values for each
            // locale on every run, so a failing value can be reproduced.
            quint64 durum = 0x9E3779B97F4A7C15ull;
            for (int i = 0; i < 20000; ++i) {
                durum = durum * 6364136223846793005ull + 1442695040888963407ull;
                // Bits from the top of the state pick a decimal exponent from -22 to 21.
                const int us = static_cast<int>((durum >> 33) % 44) - 22;
                // The top 53 bits divided by 2^53 give a fraction in [0, 1), so each value lies in
                // [10^us, 2·10^us) before rounding and sign.
                const double fraction = static_cast<double>(durum >> 11) / 9007199254740992.0;
                double value = (1.0 + fraction) * std::pow(10.0, us);
                if (i % 3 == 0) value = std::round(value * 100.0) / 100.0;  // an amount in cents
                // i%3 and i%2 act independently, so every sixth value is both rounded to cents and
                // negated.
                if (i % 2 == 1) value = -value;
                QCOMPARE(RegionalFormat::instance().generalNumber(value),
                         numberTextByQt(value, decimalSeparator));
            }
        }
    }

    void datesAreWritten_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("shortDate");
        QTest::addColumn<QString>("longTime");
        QTest::addColumn<QString>("fieldText");

        // The midnight rows expect a field text without its time part. Other times are appended to
        // the short date after a blank.
        const QDateTime afternoon(QDate(2024, 3, 5), QTime(15, 4, 5));
        const QDateTime midnight(QDate(2024, 11, 25), QTime(0, 0));
        const QDateTime morning(QDate(2024, 11, 25), QTime(9, 0, 7));
        QTest::newRow("tr afternoon") << "tr_TR" << afternoon << "5.03.2024"
                                      << "15:04:05"
                                      << "5.03.2024 15:04:05";
        QTest::newRow("tr midnight has no time") << "tr_TR" << midnight << "25.11.2024"
                                                 << "00:00:00"
                                                 << "25.11.2024";
        QTest::newRow("tr morning") << "tr_TR" << morning << "25.11.2024"
                                    << "09:00:07"
                                    << "25.11.2024 09:00:07";
        QTest::newRow("en afternoon") << "en_US" << afternoon << "3/5/2024"
                                      << "3:04:05 PM"
                                      << "3/5/2024 3:04:05 PM";
        QTest::newRow("en midnight has no time") << "en_US" << midnight << "11/25/2024"
                                                 << "12:00:00 AM"
                                                 << "11/25/2024";
        // A C locale is expected to write dates as tr_TR does; cLocaleGetsTurkishDecimalSeparator
        // checks the same for numbers.
        QTest::newRow("C falls back to Turkish") << "C" << afternoon << "5.03.2024"
                                                 << "15:04:05"
                                                 << "5.03.2024 15:04:05";
    }

    void datesAreWritten() {
        QFETCH(QString, locale);
        QFETCH(QDateTime, value);
        QFETCH(QString, shortDate);
        QFETCH(QString, longTime);
        QFETCH(QString, fieldText);
        RegionalFormat& rf = RegionalFormat::instance();
        rf.configure(locale);
        QCOMPARE(rf.shortDate(value.date()), shortDate);
        QCOMPARE(rf.longTime(value.time()), longTime);
        QCOMPARE(rf.dateFieldText(value), fieldText);
    }

    // Runs under the tr_TR settings that cleanup leaves. An invalid date-time gives an empty
    // string.
    void nullDateGivesEmptyText() {
        QCOMPARE(RegionalFormat::instance().dateFieldText(QDateTime()), QString());
    }

    void cLocaleGetsTurkishDecimalSeparator() {
        RegionalFormat::instance().configure(QStringLiteral("C"));
        QCOMPARE(RegionalFormat::instance().generalNumber(1.5), QStringLiteral("1,5"));
    }
};

QTEST_GUILESS_MAIN(TestRegionalFormat)
#include "test_regional_format.moc"
