#include <QTest>

#include "helpers/RegionalFormat.h"

// The general number form, short date and long time that every report cell and console line
// shows, under the Turkish regional settings and under another region.
class TestRegionalFormat : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { RegionalFormat::instance().configure(QStringLiteral("tr_TR")); }

    void genelSayi_data() {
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
        };
        for (const Case& c : cases) {
            QTest::addRow("tr %s", c.name) << "tr_TR" << c.value << QString::fromUtf8(c.tr);
            QTest::addRow("en %s", c.name) << "en_US" << c.value << QString::fromUtf8(c.en);
        }
    }

    void genelSayi() {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, expected);
        RegionalFormat::instance().configure(locale);
        QCOMPARE(RegionalFormat::instance().genelSayi(value), expected);
    }

    void tarihler_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("kisaTarih");
        QTest::addColumn<QString>("uzunSaat");
        QTest::addColumn<QString>("alanMetni");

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
        QTest::newRow("C falls back to Turkish") << "C" << afternoon << "5.03.2024"
                                                 << "15:04:05"
                                                 << "5.03.2024 15:04:05";
    }

    void tarihler() {
        QFETCH(QString, locale);
        QFETCH(QDateTime, value);
        QFETCH(QString, kisaTarih);
        QFETCH(QString, uzunSaat);
        QFETCH(QString, alanMetni);
        RegionalFormat& rf = RegionalFormat::instance();
        rf.configure(locale);
        QCOMPARE(rf.kisaTarih(value.date()), kisaTarih);
        QCOMPARE(rf.uzunSaat(value.time()), uzunSaat);
        QCOMPARE(rf.tarihAlanMetni(value), alanMetni);
    }

    void nullDateGivesEmptyText() {
        QCOMPARE(RegionalFormat::instance().tarihAlanMetni(QDateTime()), QString());
    }

    void cLocaleGetsTurkishDecimalSeparator() {
        RegionalFormat::instance().configure(QStringLiteral("C"));
        QCOMPARE(RegionalFormat::instance().genelSayi(1.5), QStringLiteral("1,5"));
    }
};

QTEST_GUILESS_MAIN(TestRegionalFormat)
#include "test_regional_format.moc"
