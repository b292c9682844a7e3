// The operator console without a window: which colour word names which colour, and that a
// line without a known colour keeps the colour of the line before it.

#include <QTest>

#include "console/Console.h"
#include "helpers/Clock.h"

Q_DECLARE_METATYPE(std::optional<Renk>)

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void colourWords_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<std::optional<Renk>>("colour");
        QTest::newRow("kırmızı") << QStringLiteral("KIRMIZI") << std::optional(Renk::Red);
        QTest::newRow("siyah") << QStringLiteral("SİYAH") << std::optional(Renk::Black);
        QTest::newRow("siyah, ASCII") << QStringLiteral("SIYAH") << std::optional(Renk::Black);
        QTest::newRow("mavi") << QStringLiteral("MAVİ") << std::optional(Renk::Blue);
        QTest::newRow("mavi, ASCII") << QStringLiteral("MAVI") << std::optional(Renk::Blue);
        QTest::newRow("yeşil") << QStringLiteral("YEŞİL") << std::optional(Renk::Green);
        QTest::newRow("yeşil, ASCII") << QStringLiteral("YESIL") << std::optional(Renk::Green);
        const std::optional<Renk> none;
        QTest::newRow("küçük harf") << QStringLiteral("kirmizi") << none;
        QTest::newRow("Türkçe küçük harf") << QStringLiteral("yeşil") << none;
        QTest::newRow("noktalı ve noktasız I karışık") << QStringLiteral("YEŞIL") << none;
        QTest::newRow("Kırmızı'da noktalı İ") << QStringLiteral("KİRMIZI") << none;
        QTest::newRow("boşluklu") << QStringLiteral("MAVİ ") << none;
        QTest::newRow("boş") << QString() << none;
    }
    void colourWords() {
        QFETCH(QString, word);
        QFETCH(std::optional<Renk>, colour);
        QCOMPARE(colourNamed(word), colour);
        // Every colour's own word names it again.
        if (colour) QCOMPARE(colourNamed(colourWord(*colour)), colour);
    }

    // The word a colour is written with is the first spelling, with its Turkish letters.
    void colourIsWrittenWithFirstSpelling() {
        QCOMPARE(colourWord(Renk::Red), QStringLiteral("KIRMIZI"));
        QCOMPARE(colourWord(Renk::Black), QStringLiteral("SİYAH"));
        QCOMPARE(colourWord(Renk::Blue), QStringLiteral("MAVİ"));
        QCOMPARE(colourWord(Renk::Green), QStringLiteral("YEŞİL"));
    }

    void uncolouredLineTakesPreviousColour() {
        FixedClock clock(QDateTime(QDate(2015, 12, 14), QTime(9, 5, 3)));
        Console console(clock);
        // Before any colour is named, lines are black.
        console.KonsolaYaz(QStringLiteral("ilk"), colourNamed(QStringLiteral("mavi")));
        console.KonsolaYaz(QStringLiteral("mavi"), Renk::Blue);
        console.KonsolaYaz(QStringLiteral("yine mavi"), colourNamed(QStringLiteral("MAVİ ")));
        console.KonsolaYaz(QString(), Renk::Red);
        console.KonsolaYaz(QStringLiteral("kırmızı kalır"), std::nullopt);

        const QList<Console::Line>& lines = console.lines();
        QCOMPARE(lines.size(), 5);
        const QList<Renk> colours{Renk::Black, Renk::Blue, Renk::Blue, Renk::Red,
                                  Renk::Red};
        for (int i = 0; i < colours.size(); ++i) QCOMPARE(lines[i].colour, colours[i]);
        QCOMPARE(console.currentColour(), Renk::Red);
        // An empty message is the time stamp and the separator only.
        QCOMPARE(lines[3].text, QStringLiteral("14.12.2015 09:05:03> "));
    }
};

QTEST_GUILESS_MAIN(TestConsole)
#include "test_console.moc"
