// The operator console without a window: which colour word names which colour, and that a
// line without a known colour keeps the colour of the line before it.

#include <QTest>

#include "console/Console.h"
#include "helpers/Clock.h"

Q_DECLARE_METATYPE(std::optional<Renk>)

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void renkKelimeleri_data() {
        QTest::addColumn<QString>("kelime");
        QTest::addColumn<std::optional<Renk>>("renk");
        QTest::newRow("kırmızı") << QStringLiteral("KIRMIZI") << std::optional(Renk::Red);
        QTest::newRow("siyah") << QStringLiteral("SİYAH") << std::optional(Renk::Black);
        QTest::newRow("siyah, ASCII") << QStringLiteral("SIYAH") << std::optional(Renk::Black);
        QTest::newRow("mavi") << QStringLiteral("MAVİ") << std::optional(Renk::Blue);
        QTest::newRow("mavi, ASCII") << QStringLiteral("MAVI") << std::optional(Renk::Blue);
        QTest::newRow("yeşil") << QStringLiteral("YEŞİL") << std::optional(Renk::Green);
        QTest::newRow("yeşil, ASCII") << QStringLiteral("YESIL") << std::optional(Renk::Green);
        const std::optional<Renk> yok;
        QTest::newRow("küçük harf") << QStringLiteral("kirmizi") << yok;
        QTest::newRow("Türkçe küçük harf") << QStringLiteral("yeşil") << yok;
        QTest::newRow("noktalı ve noktasız I karışık") << QStringLiteral("YEŞIL") << yok;
        QTest::newRow("Kırmızı'da noktalı İ") << QStringLiteral("KİRMIZI") << yok;
        QTest::newRow("boşluklu") << QStringLiteral("MAVİ ") << yok;
        QTest::newRow("boş") << QString() << yok;
    }
    void renkKelimeleri() {
        QFETCH(QString, kelime);
        QFETCH(std::optional<Renk>, colour);
        QCOMPARE(colourNamed(kelime), colour);
        // Every colour's own word names it again.
        if (colour) QCOMPARE(colourNamed(colourWord(*colour)), colour);
    }

    // The word a colour is written with is the first spelling, with its Turkish letters.
    void renginKelimesi() {
        QCOMPARE(colourWord(Renk::Red), QStringLiteral("KIRMIZI"));
        QCOMPARE(colourWord(Renk::Black), QStringLiteral("SİYAH"));
        QCOMPARE(colourWord(Renk::Blue), QStringLiteral("MAVİ"));
        QCOMPARE(colourWord(Renk::Green), QStringLiteral("YEŞİL"));
    }

    void renksizSatirOncekininRengini_alir() {
        FixedClock saat(QDateTime(QDate(2015, 12, 14), QTime(9, 5, 3)));
        Console konsol(saat);
        // Before any colour is named, lines are black.
        konsol.KonsolaYaz(QStringLiteral("ilk"), colourNamed(QStringLiteral("mavi")));
        konsol.KonsolaYaz(QStringLiteral("mavi"), Renk::Blue);
        konsol.KonsolaYaz(QStringLiteral("yine mavi"), colourNamed(QStringLiteral("MAVİ ")));
        konsol.KonsolaYaz(QString(), Renk::Red);
        konsol.KonsolaYaz(QStringLiteral("kırmızı kalır"), std::nullopt);

        const QList<Console::Line>& lines = konsol.lines();
        QCOMPARE(lines.size(), 5);
        const QList<Renk> renkler{Renk::Black, Renk::Blue, Renk::Blue, Renk::Red,
                                  Renk::Red};
        for (int i = 0; i < renkler.size(); ++i) QCOMPARE(lines[i].colour, renkler[i]);
        QCOMPARE(konsol.currentColour(), Renk::Red);
        // An empty message is the time stamp and the separator only.
        QCOMPARE(lines[3].text, QStringLiteral("14.12.2015 09:05:03> "));
    }
};

QTEST_GUILESS_MAIN(TestConsole)
#include "test_console.moc"
