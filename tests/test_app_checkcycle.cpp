#include <QSignalSpy>
#include <QTest>
#include <limits>
#include <stdexcept>

#include "app/CheckCycle.h"
#include "app/Countdown.h"
#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseError.h"
#include "data/SettingsRecord.h"
#include "helpers/Clock.h"
#include "support/TestDatabase.h"

namespace {
// The message part of every console line (after the time stamp and "> ").
QStringList mesajlar(const Console& console) {
    QStringList out;
    for (const Console::Line& s : console.lines())
        out << s.text.mid(s.text.indexOf(QStringLiteral("> ")) + 2);
    return out;
}

void tikla(CheckCycle& cycle, int kez) {
    for (int i = 0; i < kez; ++i) cycle.Timer2Timer();
}
}  // namespace

class TestCheckCycle : public QObject {
    Q_OBJECT
    FixedClock clock_{QDateTime(QDate(2015, 12, 14), QTime(9, 5, 3))};

private slots:
    void sifirlaTamamla_data() {
        QTest::addColumn<int>("sayi");
        QTest::addColumn<int>("uzunluk");
        QTest::addColumn<QString>("beklenen");
        QTest::newRow("tek hane") << 5 << 2 << "05";
        QTest::newRow("sıfır") << 0 << 2 << "00";
        QTest::newRow("tam boy") << 59 << 2 << "59";
        QTest::newRow("uzun sayı kesilir") << 123 << 2 << "12";
        QTest::newRow("üç haneye") << 7 << 3 << "007";
        QTest::newRow("dört haneden üçe") << 1234 << 3 << "123";
    }
    void sifirlaTamamla() {
        QFETCH(int, sayi);
        QFETCH(int, uzunluk);
        QFETCH(QString, beklenen);
        QCOMPARE(SifirlaTamamla(sayi, uzunluk), beklenen);
    }

    void gosterim_data() {
        QTest::addColumn<quint32>("kalan");
        QTest::addColumn<QString>("beklenen");
        QTest::newRow("bir saat eksi bir saniye") << quint32(3599000) << "00:59:59";
        QTest::newRow("sıfır") << quint32(0) << "00:00:00";
        QTest::newRow("saat dakika saniye") << quint32(3723000) << "01:02:03";
        QTest::newRow("123 saat") << quint32(123u * 3600000u + 4 * 60000 + 5000) << "12:04:05";
        QTest::newRow("en uzun aralık") << quint32(71582u * 60000u) << "11:02:00";
    }
    void gosterim() {
        QFETCH(quint32, kalan);
        QFETCH(QString, beklenen);
        QCOMPARE(remainingTimeText(kalan), beklenen);
    }

    // A 60-minute interval: 00:59:59 right after start, the check once at 00:00:00 with the
    // timer stopped, then the countdown starts again from the interval read afresh.
    void altmisDakikalikDongu() {
        TDM1 dm;
        SettingsRecord ayarlar;
        ayarlar.msj_KontrolDakikaAraligi = 60;
        Console console(clock_);
        int kontrolSayisi = 0;
        bool kontrolSirasindaTimerCalisiyor = true;
        CheckCycle* cyclePtr = nullptr;
        CheckCycle cycle(
            dm, console, ayarlar,
            [&] {
                ++kontrolSayisi;
                kontrolSirasindaTimerCalisiyor = cyclePtr->countdownRunning();
                ayarlar.msj_KontrolDakikaAraligi = 30;  // saved while the check ran
            },
            CheckCycle::Mode::Window);
        cyclePtr = &cycle;
        QSignalSpy gosterimler(&cycle, &CheckCycle::remainingChanged);

        cycle.SayaciYenidenBaslat();
        cycle.Timer2Timer();
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:59:59"));
        QCOMPARE(gosterimler.last().at(0).toString(), QStringLiteral("00:59:59"));
        QVERIFY(cycle.countdownRunning());
        QCOMPARE(cycle.tickInterval(), 1000);

        tikla(cycle, 3598);
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:00:01"));
        QCOMPARE(kontrolSayisi, 0);

        cycle.Timer2Timer();
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:00:00"));
        QCOMPARE(kontrolSayisi, 1);
        QVERIFY(!kontrolSirasindaTimerCalisiyor);
        QVERIFY(cycle.countdownRunning());
        QCOMPARE(cycle.KontrolSure(), quint32(30 * 60000));
        QCOMPARE(cycle.KalanZaman(), quint32(30 * 60000));

        cycle.Timer2Timer();
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:29:59"));
        QCOMPARE(kontrolSayisi, 1);
        QVERIFY(console.lines().isEmpty());
    }

    void anahtarDuraklatirVeDevamEttirir() {
        TDM1 dm;
        SettingsRecord ayarlar;
        ayarlar.msj_KontrolDakikaAraligi = 20;
        Console console(clock_);
        int kontrolSayisi = 0;
        CheckCycle cycle(
            dm, console, ayarlar, [&] { ++kontrolSayisi; }, CheckCycle::Mode::Window);
        QSignalSpy resimler(&cycle, &CheckCycle::trayIconChanged);
        cycle.SayaciYenidenBaslat();
        tikla(cycle, 600);
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:10:00"));

        cycle.setSwitchedOn(false);
        QVERIFY(!cycle.countdownRunning());
        QVERIFY(!cycle.switchedOn());
        QCOMPARE(cycle.KalanZaman(), quint32(600000));
        QCOMPARE(resimler.size(), 1);
        QCOMPARE(resimler.last().at(0).toInt(), 0);

        cycle.setSwitchedOn(true);
        QVERIFY(cycle.countdownRunning());
        QCOMPARE(cycle.KalanZaman(), quint32(600000));
        QCOMPARE(resimler.last().at(0).toInt(), 1);

        tikla(cycle, 599);
        QCOMPARE(kontrolSayisi, 0);
        cycle.Timer2Timer();
        QCOMPARE(kontrolSayisi, 1);
    }

    void sifirlamaTamAraligaDoner() {
        TDM1 dm;
        SettingsRecord ayarlar;
        ayarlar.msj_KontrolDakikaAraligi = 30;
        Console console(clock_);
        CheckCycle cycle(dm, console, ayarlar, {}, CheckCycle::Mode::Window);
        cycle.SayaciYenidenBaslat();
        tikla(cycle, 30 * 60 - 5);
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:00:05"));

        cycle.reset();
        QCOMPARE(cycle.KalanZaman(), quint32(30 * 60000));
        QCOMPARE(mesajlar(console), QStringList{QStringLiteral("Zaman sıfırlandı.")});
        QCOMPARE(console.lines().last().colour, Renk::Black);
        // The display follows at the next tick.
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:00:05"));
        cycle.Timer2Timer();
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:29:59"));
    }

    // The settings accept any whole number; the cycle bounds what does not make a countdown.
    void aralikSinirlari_data() {
        QTest::addColumn<int>("dakika");
        QTest::addColumn<quint32>("kontrolSure");
        QTest::addColumn<QString>("uyari");
        const quint32 enUzun = quint32(CheckCycle::MaxIntervalMinutes) * 60000u;
        QTest::newRow("sıfır") << 0 << quint32(60000)
                               << "Kontrol dakika aralığı 0 geçersiz; 1 dakika olarak uygulanıyor.";
        QTest::newRow("eksi") << -5 << quint32(60000)
                              << "Kontrol dakika aralığı -5 geçersiz; 1 dakika olarak uygulanıyor.";
        QTest::newRow("bir dakika") << 1 << quint32(60000) << "";
        QTest::newRow("sığan en uzun") << 71582 << enUzun << "";
        QTest::newRow("bir fazlası") << 71583 << enUzun
                                     << "Kontrol dakika aralığı 71583 çok uzun; 71582 dakika "
                                        "olarak uygulanıyor.";
        QTest::newRow("en büyük tamsayı")
            << std::numeric_limits<int>::max() << enUzun
            << "Kontrol dakika aralığı 2147483647 çok uzun; 71582 dakika olarak uygulanıyor.";
    }
    void aralikSinirlari() {
        QFETCH(int, dakika);
        QFETCH(quint32, kontrolSure);
        QFETCH(QString, uyari);
        TDM1 dm;
        SettingsRecord ayarlar;
        ayarlar.msj_KontrolDakikaAraligi = dakika;
        Console console(clock_);
        int kontrolSayisi = 0;
        CheckCycle cycle(
            dm, console, ayarlar, [&] { ++kontrolSayisi; }, CheckCycle::Mode::Window);
        cycle.SayaciYenidenBaslat();
        QCOMPARE(cycle.KontrolSure(), kontrolSure);
        QCOMPARE(cycle.KalanZaman(), kontrolSure);
        if (uyari.isEmpty()) {
            QVERIFY(console.lines().isEmpty());
        } else {
            QCOMPARE(mesajlar(console), QStringList{uyari});
            QCOMPARE(console.lines().last().colour, Renk::Red);
        }
        // The countdown ends after exactly its length and never wraps round. Long intervals
        // are checked at their start and their end, not tick by tick.
        cycle.Timer2Timer();
        QCOMPARE(cycle.KalanZaman(), kontrolSure - 1000u);
        if (kontrolSure > 3600000u) cycle.setRemaining(3000);
        tikla(cycle, int(cycle.KalanZaman() / 1000) - 1);
        QCOMPARE(kontrolSayisi, 0);
        QCOMPARE(cycle.KalanZaman(), quint32(1000));
        cycle.Timer2Timer();
        QCOMPARE(kontrolSayisi, 1);
    }

    // In the window an error that escapes a check is shown once with its own text and said on
    // the console; the cycle goes on with the interval read afresh, every next check is the
    // retry, and the first good check ends the stall.
    void penceredeHataSonrakiKontroldeDenenir_data() {
        QTest::addColumn<bool>("veritabaniHatasi");
        QTest::newRow("veritabanı hatası") << true;
        QTest::newRow("başka bir hata") << false;
    }
    void penceredeHataSonrakiKontroldeDenenir() {
        QFETCH(bool, veritabaniHatasi);
        TDM1 dm;  // never connected: the reconnect is tried and fails
        SettingsRecord ayarlar;
        ayarlar.msj_KontrolDakikaAraligi = 1;
        Console console(clock_);
        int kontrolSayisi = 0;
        bool fail = true;
        CheckCycle cycle(
            dm, console, ayarlar,
            [&] {
                ++kontrolSayisi;
                ayarlar.msj_KontrolDakikaAraligi = 5;
                if (!fail) return;
                if (veritabaniHatasi)
                    throw DatabaseError(QStringLiteral("Veritabanı hatası: tablo bulunamadı"));
                throw std::runtime_error("Dosya yazılamadı: rapor.htm");
            },
            CheckCycle::Mode::Window);
        QSignalSpy hatalar(&cycle, &CheckCycle::checkFailed);
        QSignalSpy durumlar(&cycle, &CheckCycle::stateChanged);
        // The program's own kind of error says what to look at after its text; an error of
        // no known kind gets a Turkish word in front of whatever library wrote it.
        const QString error =
            veritabaniHatasi ? QStringLiteral(
                                   "Veritabanı hatası: tablo bulunamadı. Veritabanı sunucusunun "
                                   "çalışıp çalışmadığını, ayar dosyasının [database] bölümündeki "
                                   "bağlantı ayarlarını ve bu kullanıcının yetkilerini "
                                   "denetleyiniz.")
                             : QStringLiteral("Beklenmeyen hata: Dosya yazılamadı: rapor.htm");
        // 09:05:03, one minute's interval, read again after the check changed it to five.
        const QString row =
            QStringLiteral("HATA: Kontrol yapılamadı; 09:10'da yeniden denenecek: ") + error;
        cycle.SayaciYenidenBaslat();
        tikla(cycle, 60);

        QCOMPARE(kontrolSayisi, 1);
        QCOMPARE(hatalar.size(), 1);
        QCOMPARE(hatalar.first().at(0).toString(), error);
        QCOMPARE(durumlar.size(), 1);
        QCOMPARE(durumlar.first().at(0).toBool(), true);
        QCOMPARE(durumlar.first().at(1).toString(), error);
        QVERIFY(cycle.stopped());
        QCOMPARE(cycle.stopReason(), error);
        QStringList lines = mesajlar(console);
        QCOMPARE(lines.first(), row);
        QCOMPARE(console.lines().first().colour, Renk::Red);
        QCOMPARE(lines.last(), QStringLiteral("Veritabanı bağlantısı kurulamadı; bir sonraki "
                                                 "kontrolde yeniden denenecek."));
        // Not left waiting at zero: the countdown runs again from the interval read afresh.
        QVERIFY(cycle.countdownRunning());
        QCOMPARE(cycle.KontrolSure(), quint32(5 * 60000));
        QCOMPARE(cycle.KalanZaman(), quint32(5 * 60000));

        // Still failing at the next check: logged again, but no second box.
        tikla(cycle, 300);
        QCOMPARE(kontrolSayisi, 2);
        QCOMPARE(hatalar.size(), 1);
        QCOMPARE(durumlar.size(), 2);
        QVERIFY(cycle.stopped());
        QCOMPARE(mesajlar(console).count(row), 2);

        // The cause is gone: the next check succeeds and the stall ends, said in green.
        fail = false;
        tikla(cycle, 300);
        QCOMPARE(kontrolSayisi, 3);
        QVERIFY(!cycle.stopped());
        QCOMPARE(cycle.stopReason(), QString());
        QCOMPARE(durumlar.size(), 3);
        QCOMPARE(durumlar.last().at(0).toBool(), false);
        QCOMPARE(mesajlar(console).last(), QStringLiteral("Kontroller yeniden çalışıyor."));
        QCOMPARE(console.lines().last().colour, Renk::Green);
        QVERIFY(cycle.countdownRunning());

        // A further good check says nothing more about the stall.
        const int satirSayisi = console.lines().size();
        tikla(cycle, 300);
        QCOMPARE(kontrolSayisi, 4);
        QCOMPARE(console.lines().size(), satirSayisi);
        QCOMPARE(durumlar.size(), 3);
    }

    // A reset while checks fail brings the full interval back; the stall stays shown until a
    // check succeeds.
    void bekleyenDongudeSifirlama() {
        TDM1 dm;
        SettingsRecord ayarlar;
        ayarlar.msj_KontrolDakikaAraligi = 1;
        Console console(clock_);
        CheckCycle cycle(
            dm, console, ayarlar,
            [] { throw DatabaseError(QStringLiteral("Veritabanı hatası: x")); },
            CheckCycle::Mode::Window);
        cycle.SayaciYenidenBaslat();
        tikla(cycle, 70);
        QVERIFY(cycle.stopped());
        QCOMPARE(cycle.KalanZaman(), quint32(50000));
        cycle.reset();
        QCOMPARE(cycle.KalanZaman(), quint32(60000));
        QVERIFY(cycle.countdownRunning());
        QVERIFY(cycle.stopped());
    }

    // Headless: no operator, so the error goes to the console, a lost connection is opened
    // again, and the next check comes after the interval.
    void serviste_data() { addDatabaseRows(); }
    void serviste() {
        QFETCH(QString, db);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        TestDatabase veritabani(TestDatabase::kindFromName(db));
        std::unique_ptr<TDM1> dm = veritabani.connectOnly();
        SettingsRecord ayarlar;
        QVERIFY(dm);
        ayarlar.msj_KontrolDakikaAraligi = 2;
        Console console(clock_);
        bool baglantiyiKopar = true;
        int kontrolSayisi = 0;
        CheckCycle cycle(
            *dm, console, ayarlar,
            [&] {
                ++kontrolSayisi;
                if (baglantiyiKopar) dm->connection().close();
                dm->readAll(QStringLiteral("SELECT 1"));
            },
            CheckCycle::Mode::Service);
        QSignalSpy hatalar(&cycle, &CheckCycle::checkFailed);
        cycle.SayaciYenidenBaslat();
        tikla(cycle, 120);

        QCOMPARE(kontrolSayisi, 1);
        QCOMPARE(hatalar.size(), 0);
        const QStringList lines = mesajlar(console);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QStringLiteral(
                     "HATA: Kontrol yapılamadı; 09:07'de yeniden denenecek: Veritabanı hatası")),
                 qPrintable(lines[0]));
        QCOMPARE(console.lines()[0].colour, Renk::Red);
        QCOMPARE(lines[1], QStringLiteral("Veritabanı bağlantısı yeniden kuruldu."));
        QVERIFY(dm->isOpen());
        QVERIFY(cycle.countdownRunning());
        QCOMPARE(cycle.KalanZaman(), quint32(120000));

        // The next check, after the interval, runs on the restored connection.
        baglantiyiKopar = false;
        tikla(cycle, 120);
        QCOMPARE(kontrolSayisi, 2);
        QCOMPARE(console.lines().size(), 2);
    }

    void servisteBaglantiKurulamazsaDaDevamEder() {
        TDM1 dm;  // never connected: the error is about something else
        SettingsRecord ayarlar;
        ayarlar.msj_KontrolDakikaAraligi = 1;
        Console console(clock_);
        CheckCycle cycle(
            dm, console, ayarlar,
            [] { throw std::runtime_error("Klasör oluşturulamadı: tempmail"); },
            CheckCycle::Mode::Service);
        cycle.SayaciYenidenBaslat();
        tikla(cycle, 60);
        const QStringList lines = mesajlar(console);
        QCOMPARE(lines.first(), QStringLiteral("HATA: Kontrol yapılamadı; 09:06'da yeniden "
                                                  "denenecek: Beklenmeyen hata: Klasör "
                                                  "oluşturulamadı: tempmail"));
        // No connection could be made at all: said so, and the cycle still goes on.
        QCOMPARE(lines.last(), QStringLiteral("Veritabanı bağlantısı kurulamadı; bir sonraki "
                                                 "kontrolde yeniden denenecek."));
        QVERIFY(cycle.countdownRunning());
        QCOMPARE(cycle.KalanZaman(), quint32(60000));
    }

    // "Şimdi kontrol et": the check runs at once and the countdown starts again from the full
    // interval, paused still when the switch is off; while a check runs (on the worker) a
    // second one is not started, and the countdown restarts when the running one ends.
    void simdiKontrol_data() {
        QTest::addColumn<bool>("acik");
        QTest::addColumn<bool>("arkaPlanda");
        QTest::newRow("anahtar açık") << true << false;
        QTest::newRow("anahtar kapalı") << false << false;
        QTest::newRow("iş parçacığında") << true << true;
    }
    void simdiKontrol() {
        QFETCH(bool, switchedOn);
        QFETCH(bool, arkaPlanda);
        TDM1 dm;
        SettingsRecord ayarlar;
        ayarlar.msj_KontrolDakikaAraligi = 30;
        Console console(clock_);
        int kontrolSayisi = 0;
        CheckCycle cycle(
            dm, console, ayarlar, [&] { ++kontrolSayisi; }, CheckCycle::Mode::Window);
        int baslatilan = 0;
        if (arkaPlanda) cycle.setBackgroundCheck([&] { ++baslatilan; });
        QSignalSpy tamamlandi(&cycle, &CheckCycle::checkCompleted);
        cycle.SayaciYenidenBaslat();
        tikla(cycle, 100);
        if (!switchedOn) cycle.setSwitchedOn(false);
        QCOMPARE(cycle.KalanZaman(), quint32(30 * 60000 - 100000));

        QCOMPARE(cycle.checkNow(), CheckCycle::CheckNowResult::Started);
        QCOMPARE(mesajlar(console).first(),
                 QStringLiteral("İstek üzerine kontrol şimdi yapılıyor."));
        if (arkaPlanda) {
            QCOMPARE(baslatilan, 1);
            QVERIFY(cycle.checkRunning());
            QVERIFY(!cycle.countdownRunning());
            QCOMPARE(cycle.remainingText(), QStringLiteral("00:00:00"));
            // Asked again while it runs: nothing new starts, and the operator is told.
            QCOMPARE(cycle.checkNow(), CheckCycle::CheckNowResult::AlreadyRunning);
            QCOMPARE(baslatilan, 1);
            QCOMPARE(mesajlar(console).last(),
                     QStringLiteral("Bir kontrol zaten sürüyor; bittiğinde sayaç yeniden "
                                    "başlayacak."));
            tikla(cycle, 5);  // ticks queued meanwhile change nothing
            QCOMPARE(baslatilan, 1);
            cycle.checkFinished(std::nullopt);
        } else {
            QCOMPARE(kontrolSayisi, 1);
        }
        QCOMPARE(tamamlandi.size(), 1);
        QVERIFY(!cycle.checkRunning());
        QCOMPARE(cycle.KalanZaman(), quint32(30 * 60000));
        QCOMPARE(cycle.countdownRunning(), switchedOn);
        // The next check on its own comes a full interval later.
        if (!switchedOn) cycle.setSwitchedOn(true);
        tikla(cycle, 30 * 60 - 1);
        QCOMPARE(kontrolSayisi + baslatilan, 1);
        if (arkaPlanda) cycle.checkFinished(std::nullopt);
        tikla(cycle, 1);
        QCOMPARE(kontrolSayisi + baslatilan, 2);
    }

    // A clock time the way a Turkish sentence carries it: the ending follows the word the
    // time is read with (the minutes, or the hour at full hours); another day's date in front.
    void zamanEkli_data() {
        QTest::addColumn<QDateTime>("zaman");
        QTest::addColumn<QString>("beklenen");
        const QDate bugun(2015, 12, 14);
        QTest::newRow("beşte") << QDateTime(bugun, QTime(14, 5)) << "14:05'te";
        QTest::newRow("on dörtte") << QDateTime(bugun, QTime(14, 0)) << "14:00'te";
        QTest::newRow("onda") << QDateTime(bugun, QTime(10, 0)) << "10:00'da";
        QTest::newRow("yirmide") << QDateTime(bugun, QTime(20, 0)) << "20:00'de";
        QTest::newRow("birde") << QDateTime(bugun, QTime(13, 1)) << "13:01'de";
        QTest::newRow("ikide") << QDateTime(bugun, QTime(12, 2)) << "12:02'de";
        QTest::newRow("üçte") << QDateTime(bugun, QTime(15, 3)) << "15:03'te";
        QTest::newRow("dörtte") << QDateTime(bugun, QTime(15, 4)) << "15:04'te";
        QTest::newRow("altıda") << QDateTime(bugun, QTime(16, 6)) << "16:06'da";
        QTest::newRow("yedide") << QDateTime(bugun, QTime(17, 7)) << "17:07'de";
        QTest::newRow("sekizde") << QDateTime(bugun, QTime(18, 8)) << "18:08'de";
        QTest::newRow("dokuzda") << QDateTime(bugun, QTime(19, 9)) << "19:09'da";
        QTest::newRow("otuzda") << QDateTime(bugun, QTime(14, 30)) << "14:30'da";
        QTest::newRow("kırkta") << QDateTime(bugun, QTime(8, 40)) << "08:40'ta";
        QTest::newRow("ellide") << QDateTime(bugun, QTime(11, 50)) << "11:50'de";
        QTest::newRow("gece yarısı, ertesi gün")
            << QDateTime(bugun.addDays(1), QTime(0, 0)) << "15.12.2015 00:00'da";
    }
    void withTimeSuffix() {
        QFETCH(QDateTime, zaman);
        QFETCH(QString, beklenen);
        QCOMPARE(CheckCycle::withTimeSuffix(zaman, QDateTime(QDate(2015, 12, 14), QTime(9, 5, 3))),
                 beklenen);
    }
};

QTEST_GUILESS_MAIN(TestCheckCycle)
#include "test_app_checkcycle.moc"
