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
        QTest::newRow("kırmızı") << QStringLiteral("KIRMIZI") << std::optional(Renk::Kirmizi);
        QTest::newRow("siyah") << QStringLiteral("SİYAH") << std::optional(Renk::Siyah);
        QTest::newRow("siyah, ASCII") << QStringLiteral("SIYAH") << std::optional(Renk::Siyah);
        QTest::newRow("mavi") << QStringLiteral("MAVİ") << std::optional(Renk::Mavi);
        QTest::newRow("mavi, ASCII") << QStringLiteral("MAVI") << std::optional(Renk::Mavi);
        QTest::newRow("yeşil") << QStringLiteral("YEŞİL") << std::optional(Renk::Yesil);
        QTest::newRow("yeşil, ASCII") << QStringLiteral("YESIL") << std::optional(Renk::Yesil);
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
        QFETCH(std::optional<Renk>, renk);
        QCOMPARE(renkOku(kelime), renk);
        // Every colour's own word names it again.
        if (renk) QCOMPARE(renkOku(renkKelimesi(*renk)), renk);
    }

    // The word a colour is written with is the first spelling, with its Turkish letters.
    void renginKelimesi() {
        QCOMPARE(renkKelimesi(Renk::Kirmizi), QStringLiteral("KIRMIZI"));
        QCOMPARE(renkKelimesi(Renk::Siyah), QStringLiteral("SİYAH"));
        QCOMPARE(renkKelimesi(Renk::Mavi), QStringLiteral("MAVİ"));
        QCOMPARE(renkKelimesi(Renk::Yesil), QStringLiteral("YEŞİL"));
    }

    void renksizSatirOncekininRengini_alir() {
        FixedClock saat(QDateTime(QDate(2015, 12, 14), QTime(9, 5, 3)));
        Console konsol(saat);
        // Before any colour is named, lines are black.
        konsol.KonsolaYaz(QStringLiteral("ilk"), renkOku(QStringLiteral("mavi")));
        konsol.KonsolaYaz(QStringLiteral("mavi"), Renk::Mavi);
        konsol.KonsolaYaz(QStringLiteral("yine mavi"), renkOku(QStringLiteral("MAVİ ")));
        konsol.KonsolaYaz(QString(), Renk::Kirmizi);
        konsol.KonsolaYaz(QStringLiteral("kırmızı kalır"), std::nullopt);

        const QList<Console::Satir>& satirlar = konsol.satirlar();
        QCOMPARE(satirlar.size(), 5);
        const QList<Renk> renkler{Renk::Siyah, Renk::Mavi, Renk::Mavi, Renk::Kirmizi,
                                  Renk::Kirmizi};
        for (int i = 0; i < renkler.size(); ++i) QCOMPARE(satirlar[i].renk, renkler[i]);
        QCOMPARE(konsol.yaziRengi(), Renk::Kirmizi);
        // An empty message is the time stamp and the separator only.
        QCOMPARE(satirlar[3].metin, QStringLiteral("14.12.2015 09:05:03> "));
    }
};

QTEST_GUILESS_MAIN(TestConsole)
#include "test_console.moc"
