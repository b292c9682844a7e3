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
QStringList messages(const Console& console) {
    QStringList out;
    for (const Console::Line& s : console.lines())
        out << s.text.mid(s.text.indexOf(QStringLiteral("> ")) + 2);
    return out;
}

void tick(CheckCycle& cycle, int times) {
    for (int i = 0; i < times; ++i) cycle.Timer2Timer();
}
}  // namespace

class TestCheckCycle : public QObject {
    Q_OBJECT
    FixedClock clock_{QDateTime(QDate(2015, 12, 14), QTime(9, 5, 3))};

private slots:
    void sifirlaTamamlaPadsWithZeros_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tek hane") << 5 << 2 << "05";
        QTest::newRow("sıfır") << 0 << 2 << "00";
        QTest::newRow("tam boy") << 59 << 2 << "59";
        QTest::newRow("uzun sayı kesilir") << 123 << 2 << "12";
        QTest::newRow("üç haneye") << 7 << 3 << "007";
        QTest::newRow("dört haneden üçe") << 1234 << 3 << "123";
    }
    void sifirlaTamamlaPadsWithZeros() {
        QFETCH(int, number);
        QFETCH(int, length);
        QFETCH(QString, expected);
        QCOMPARE(SifirlaTamamla(number, length), expected);
    }

    void countdownText_data() {
        QTest::addColumn<quint32>("remaining");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bir saat eksi bir saniye") << quint32(3599000) << "00:59:59";
        QTest::newRow("sıfır") << quint32(0) << "00:00:00";
        QTest::newRow("saat dakika saniye") << quint32(3723000) << "01:02:03";
        QTest::newRow("123 saat") << quint32(123u * 3600000u + 4 * 60000 + 5000) << "12:04:05";
        QTest::newRow("en uzun aralık") << quint32(71582u * 60000u) << "11:02:00";
    }
    void countdownText() {
        QFETCH(quint32, remaining);
        QFETCH(QString, expected);
        QCOMPARE(remainingTimeText(remaining), expected);
    }

    // A 60-minute interval: 00:59:59 right after start, the check once at 00:00:00 with the
    // timer stopped, then the countdown starts again from the interval read afresh.
    void sixtyMinuteCycle() {
        TDM1 dm;
        SettingsRecord settings;
        settings.msj_KontrolDakikaAraligi = 60;
        Console console(clock_);
        int checkCount = 0;
        bool timerRanDuringCheck = true;
        CheckCycle* cyclePtr = nullptr;
        CheckCycle cycle(
            dm, console, settings,
            [&] {
                ++checkCount;
                timerRanDuringCheck = cyclePtr->countdownRunning();
                settings.msj_KontrolDakikaAraligi = 30;  // saved while the check ran
            },
            CheckCycle::Mode::Window);
        cyclePtr = &cycle;
        QSignalSpy displays(&cycle, &CheckCycle::remainingChanged);

        cycle.SayaciYenidenBaslat();
        cycle.Timer2Timer();
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:59:59"));
        QCOMPARE(displays.last().at(0).toString(), QStringLiteral("00:59:59"));
        QVERIFY(cycle.countdownRunning());
        QCOMPARE(cycle.tickInterval(), 1000);

        tick(cycle, 3598);
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:00:01"));
        QCOMPARE(checkCount, 0);

        cycle.Timer2Timer();
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:00:00"));
        QCOMPARE(checkCount, 1);
        QVERIFY(!timerRanDuringCheck);
        QVERIFY(cycle.countdownRunning());
        QCOMPARE(cycle.KontrolSure(), quint32(30 * 60000));
        QCOMPARE(cycle.KalanZaman(), quint32(30 * 60000));

        cycle.Timer2Timer();
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:29:59"));
        QCOMPARE(checkCount, 1);
        QVERIFY(console.lines().isEmpty());
    }

    void switchPausesAndResumes() {
        TDM1 dm;
        SettingsRecord settings;
        settings.msj_KontrolDakikaAraligi = 20;
        Console console(clock_);
        int checkCount = 0;
        CheckCycle cycle(
            dm, console, settings, [&] { ++checkCount; }, CheckCycle::Mode::Window);
        QSignalSpy images(&cycle, &CheckCycle::trayIconChanged);
        cycle.SayaciYenidenBaslat();
        tick(cycle, 600);
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:10:00"));

        cycle.setSwitchedOn(false);
        QVERIFY(!cycle.countdownRunning());
        QVERIFY(!cycle.switchedOn());
        QCOMPARE(cycle.KalanZaman(), quint32(600000));
        QCOMPARE(images.size(), 1);
        QCOMPARE(images.last().at(0).toInt(), 0);

        cycle.setSwitchedOn(true);
        QVERIFY(cycle.countdownRunning());
        QCOMPARE(cycle.KalanZaman(), quint32(600000));
        QCOMPARE(images.last().at(0).toInt(), 1);

        tick(cycle, 599);
        QCOMPARE(checkCount, 0);
        cycle.Timer2Timer();
        QCOMPARE(checkCount, 1);
    }

    void resetReturnsToFullInterval() {
        TDM1 dm;
        SettingsRecord settings;
        settings.msj_KontrolDakikaAraligi = 30;
        Console console(clock_);
        CheckCycle cycle(dm, console, settings, {}, CheckCycle::Mode::Window);
        cycle.SayaciYenidenBaslat();
        tick(cycle, 30 * 60 - 5);
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:00:05"));

        cycle.reset();
        QCOMPARE(cycle.KalanZaman(), quint32(30 * 60000));
        QCOMPARE(messages(console), QStringList{QStringLiteral("Zaman sıfırlandı.")});
        QCOMPARE(console.lines().last().colour, Renk::Black);
        // The display follows at the next tick.
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:00:05"));
        cycle.Timer2Timer();
        QCOMPARE(cycle.remainingText(), QStringLiteral("00:29:59"));
    }

    // The settings accept any whole number; the cycle bounds what does not make a countdown.
    void intervalLimits_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<quint32>("checkDuration");
        QTest::addColumn<QString>("warning");
        const quint32 longest = quint32(CheckCycle::MaxIntervalMinutes) * 60000u;
        QTest::newRow("sıfır") << 0 << quint32(60000)
                               << "Kontrol dakika aralığı 0 geçersiz; 1 dakika olarak uygulanıyor.";
        QTest::newRow("eksi") << -5 << quint32(60000)
                              << "Kontrol dakika aralığı -5 geçersiz; 1 dakika olarak uygulanıyor.";
        QTest::newRow("bir dakika") << 1 << quint32(60000) << "";
        QTest::newRow("sığan en uzun") << 71582 << longest << "";
        QTest::newRow("bir fazlası") << 71583 << longest
                                     << "Kontrol dakika aralığı 71583 çok uzun; 71582 dakika "
                                        "olarak uygulanıyor.";
        QTest::newRow("en büyük tamsayı")
            << std::numeric_limits<int>::max() << longest
            << "Kontrol dakika aralığı 2147483647 çok uzun; 71582 dakika olarak uygulanıyor.";
    }
    void intervalLimits() {
        QFETCH(int, minutes);
        QFETCH(quint32, checkDuration);
        QFETCH(QString, warning);
        TDM1 dm;
        SettingsRecord settings;
        settings.msj_KontrolDakikaAraligi = minutes;
        Console console(clock_);
        int checkCount = 0;
        CheckCycle cycle(
            dm, console, settings, [&] { ++checkCount; }, CheckCycle::Mode::Window);
        cycle.SayaciYenidenBaslat();
        QCOMPARE(cycle.KontrolSure(), checkDuration);
        QCOMPARE(cycle.KalanZaman(), checkDuration);
        if (warning.isEmpty()) {
            QVERIFY(console.lines().isEmpty());
        } else {
            QCOMPARE(messages(console), QStringList{warning});
            QCOMPARE(console.lines().last().colour, Renk::Red);
        }
        // The countdown ends after exactly its length and never wraps round. Long intervals
        // are checked at their start and their end, not tick by tick.
        cycle.Timer2Timer();
        QCOMPARE(cycle.KalanZaman(), checkDuration - 1000u);
        if (checkDuration > 3600000u) cycle.setRemaining(3000);
        tick(cycle, int(cycle.KalanZaman() / 1000) - 1);
        QCOMPARE(checkCount, 0);
        QCOMPARE(cycle.KalanZaman(), quint32(1000));
        cycle.Timer2Timer();
        QCOMPARE(checkCount, 1);
    }

    // In the window an error that escapes a check is shown once with its own text and said on
    // the console; the cycle goes on with the interval read afresh, every next check is the
    // retry, and the first good check ends the stall.
    void errorInWindowIsRetriedAtNextCheck_data() {
        QTest::addColumn<bool>("databaseError");
        QTest::newRow("veritabanı hatası") << true;
        QTest::newRow("başka bir hata") << false;
    }
    void errorInWindowIsRetriedAtNextCheck() {
        QFETCH(bool, databaseError);
        TDM1 dm;  // never connected: the reconnect is tried and fails
        SettingsRecord settings;
        settings.msj_KontrolDakikaAraligi = 1;
        Console console(clock_);
        int checkCount = 0;
        bool fail = true;
        CheckCycle cycle(
            dm, console, settings,
            [&] {
                ++checkCount;
                settings.msj_KontrolDakikaAraligi = 5;
                if (!fail) return;
                if (databaseError)
                    throw DatabaseError(QStringLiteral("Veritabanı hatası: tablo bulunamadı"));
                throw std::runtime_error("Dosya yazılamadı: rapor.htm");
            },
            CheckCycle::Mode::Window);
        QSignalSpy errors(&cycle, &CheckCycle::checkFailed);
        QSignalSpy states(&cycle, &CheckCycle::stateChanged);
        // The program's own kind of error says what to look at after its text; an error of
        // no known kind gets a Turkish word in front of whatever library wrote it.
        const QString error =
            databaseError ? QStringLiteral(
                                   "Veritabanı hatası: tablo bulunamadı. Veritabanı sunucusunun "
                                   "çalışıp çalışmadığını, ayar dosyasının [database] bölümündeki "
                                   "bağlantı ayarlarını ve bu kullanıcının yetkilerini "
                                   "denetleyiniz.")
                             : QStringLiteral("Beklenmeyen hata: Dosya yazılamadı: rapor.htm");
        // 09:05:03, one minute's interval, read again after the check changed it to five.
        const QString row =
            QStringLiteral("HATA: Kontrol yapılamadı; 09:10'da yeniden denenecek: ") + error;
        cycle.SayaciYenidenBaslat();
        tick(cycle, 60);

        QCOMPARE(checkCount, 1);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).toString(), error);
        QCOMPARE(states.size(), 1);
        QCOMPARE(states.first().at(0).toBool(), true);
        QCOMPARE(states.first().at(1).toString(), error);
        QVERIFY(cycle.stopped());
        QCOMPARE(cycle.stopReason(), error);
        QStringList lines = messages(console);
        QCOMPARE(lines.first(), row);
        QCOMPARE(console.lines().first().colour, Renk::Red);
        QCOMPARE(lines.last(), QStringLiteral("Veritabanı bağlantısı kurulamadı; bir sonraki "
                                                 "kontrolde yeniden denenecek."));
        // Not left waiting at zero: the countdown runs again from the interval read afresh.
        QVERIFY(cycle.countdownRunning());
        QCOMPARE(cycle.KontrolSure(), quint32(5 * 60000));
        QCOMPARE(cycle.KalanZaman(), quint32(5 * 60000));

        // Still failing at the next check: logged again, but no second box.
        tick(cycle, 300);
        QCOMPARE(checkCount, 2);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(states.size(), 2);
        QVERIFY(cycle.stopped());
        QCOMPARE(messages(console).count(row), 2);

        // The cause is gone: the next check succeeds and the stall ends, said in green.
        fail = false;
        tick(cycle, 300);
        QCOMPARE(checkCount, 3);
        QVERIFY(!cycle.stopped());
        QCOMPARE(cycle.stopReason(), QString());
        QCOMPARE(states.size(), 3);
        QCOMPARE(states.last().at(0).toBool(), false);
        QCOMPARE(messages(console).last(), QStringLiteral("Kontroller yeniden çalışıyor."));
        QCOMPARE(console.lines().last().colour, Renk::Green);
        QVERIFY(cycle.countdownRunning());

        // A further good check says nothing more about the stall.
        const int lineCount = console.lines().size();
        tick(cycle, 300);
        QCOMPARE(checkCount, 4);
        QCOMPARE(console.lines().size(), lineCount);
        QCOMPARE(states.size(), 3);
    }

    // A reset while checks fail brings the full interval back; the stall stays shown until a
    // check succeeds.
    void resetWhileCheckIsPending() {
        TDM1 dm;
        SettingsRecord settings;
        settings.msj_KontrolDakikaAraligi = 1;
        Console console(clock_);
        CheckCycle cycle(
            dm, console, settings,
            [] { throw DatabaseError(QStringLiteral("Veritabanı hatası: x")); },
            CheckCycle::Mode::Window);
        cycle.SayaciYenidenBaslat();
        tick(cycle, 70);
        QVERIFY(cycle.stopped());
        QCOMPARE(cycle.KalanZaman(), quint32(50000));
        cycle.reset();
        QCOMPARE(cycle.KalanZaman(), quint32(60000));
        QVERIFY(cycle.countdownRunning());
        QVERIFY(cycle.stopped());
    }

    // Headless: no operator, so the error goes to the console, a lost connection is opened
    // again, and the next check comes after the interval.
    void inService_data() { addDatabaseRows(); }
    void inService() {
        QFETCH(QString, db);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        TestDatabase database(TestDatabase::kindFromName(db));
        std::unique_ptr<TDM1> dm = database.connectOnly();
        SettingsRecord settings;
        QVERIFY(dm);
        settings.msj_KontrolDakikaAraligi = 2;
        Console console(clock_);
        bool dropConnection = true;
        int checkCount = 0;
        CheckCycle cycle(
            *dm, console, settings,
            [&] {
                ++checkCount;
                if (dropConnection) dm->connection().close();
                dm->readAll(QStringLiteral("SELECT 1"));
            },
            CheckCycle::Mode::Service);
        QSignalSpy errors(&cycle, &CheckCycle::checkFailed);
        cycle.SayaciYenidenBaslat();
        tick(cycle, 120);

        QCOMPARE(checkCount, 1);
        QCOMPARE(errors.size(), 0);
        const QStringList lines = messages(console);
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
        dropConnection = false;
        tick(cycle, 120);
        QCOMPARE(checkCount, 2);
        QCOMPARE(console.lines().size(), 2);
    }

    void serviceGoesOnWithoutConnection() {
        TDM1 dm;  // never connected: the error is about something else
        SettingsRecord settings;
        settings.msj_KontrolDakikaAraligi = 1;
        Console console(clock_);
        CheckCycle cycle(
            dm, console, settings,
            [] { throw std::runtime_error("Klasör oluşturulamadı: tempmail"); },
            CheckCycle::Mode::Service);
        cycle.SayaciYenidenBaslat();
        tick(cycle, 60);
        const QStringList lines = messages(console);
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
    void checkNow_data() {
        QTest::addColumn<bool>("switchedOn");
        QTest::addColumn<bool>("inBackground");
        QTest::newRow("anahtar açık") << true << false;
        QTest::newRow("anahtar kapalı") << false << false;
        QTest::newRow("iş parçacığında") << true << true;
    }
    void checkNow() {
        QFETCH(bool, switchedOn);
        QFETCH(bool, inBackground);
        TDM1 dm;
        SettingsRecord settings;
        settings.msj_KontrolDakikaAraligi = 30;
        Console console(clock_);
        int checkCount = 0;
        CheckCycle cycle(
            dm, console, settings, [&] { ++checkCount; }, CheckCycle::Mode::Window);
        int started = 0;
        if (inBackground) cycle.setBackgroundCheck([&] { ++started; });
        QSignalSpy completed(&cycle, &CheckCycle::checkCompleted);
        cycle.SayaciYenidenBaslat();
        tick(cycle, 100);
        if (!switchedOn) cycle.setSwitchedOn(false);
        QCOMPARE(cycle.KalanZaman(), quint32(30 * 60000 - 100000));

        QCOMPARE(cycle.checkNow(), CheckCycle::CheckNowResult::Started);
        QCOMPARE(messages(console).first(),
                 QStringLiteral("İstek üzerine kontrol şimdi yapılıyor."));
        if (inBackground) {
            QCOMPARE(started, 1);
            QVERIFY(cycle.checkRunning());
            QVERIFY(!cycle.countdownRunning());
            QCOMPARE(cycle.remainingText(), QStringLiteral("00:00:00"));
            // Asked again while it runs: nothing new starts, and the operator is told.
            QCOMPARE(cycle.checkNow(), CheckCycle::CheckNowResult::AlreadyRunning);
            QCOMPARE(started, 1);
            QCOMPARE(messages(console).last(),
                     QStringLiteral("Bir kontrol zaten sürüyor; bittiğinde sayaç yeniden "
                                    "başlayacak."));
            tick(cycle, 5);  // ticks queued meanwhile change nothing
            QCOMPARE(started, 1);
            cycle.checkFinished(std::nullopt);
        } else {
            QCOMPARE(checkCount, 1);
        }
        QCOMPARE(completed.size(), 1);
        QVERIFY(!cycle.checkRunning());
        QCOMPARE(cycle.KalanZaman(), quint32(30 * 60000));
        QCOMPARE(cycle.countdownRunning(), switchedOn);
        // The next check on its own comes a full interval later.
        if (!switchedOn) cycle.setSwitchedOn(true);
        tick(cycle, 30 * 60 - 1);
        QCOMPARE(checkCount + started, 1);
        if (inBackground) cycle.checkFinished(std::nullopt);
        tick(cycle, 1);
        QCOMPARE(checkCount + started, 2);
    }

    // A clock time the way a Turkish sentence carries it: the ending follows the word the
    // time is read with (the minutes, or the hour at full hours); another day's date in front.
    void withTimeSuffix_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("expected");
        const QDate today(2015, 12, 14);
        QTest::newRow("beşte") << QDateTime(today, QTime(14, 5)) << "14:05'te";
        QTest::newRow("on dörtte") << QDateTime(today, QTime(14, 0)) << "14:00'te";
        QTest::newRow("onda") << QDateTime(today, QTime(10, 0)) << "10:00'da";
        QTest::newRow("yirmide") << QDateTime(today, QTime(20, 0)) << "20:00'de";
        QTest::newRow("birde") << QDateTime(today, QTime(13, 1)) << "13:01'de";
        QTest::newRow("ikide") << QDateTime(today, QTime(12, 2)) << "12:02'de";
        QTest::newRow("üçte") << QDateTime(today, QTime(15, 3)) << "15:03'te";
        QTest::newRow("dörtte") << QDateTime(today, QTime(15, 4)) << "15:04'te";
        QTest::newRow("altıda") << QDateTime(today, QTime(16, 6)) << "16:06'da";
        QTest::newRow("yedide") << QDateTime(today, QTime(17, 7)) << "17:07'de";
        QTest::newRow("sekizde") << QDateTime(today, QTime(18, 8)) << "18:08'de";
        QTest::newRow("dokuzda") << QDateTime(today, QTime(19, 9)) << "19:09'da";
        QTest::newRow("otuzda") << QDateTime(today, QTime(14, 30)) << "14:30'da";
        QTest::newRow("kırkta") << QDateTime(today, QTime(8, 40)) << "08:40'ta";
        QTest::newRow("ellide") << QDateTime(today, QTime(11, 50)) << "11:50'de";
        QTest::newRow("gece yarısı, ertesi gün")
            << QDateTime(today.addDays(1), QTime(0, 0)) << "15.12.2015 00:00'da";
    }
    void withTimeSuffix() {
        QFETCH(QDateTime, time);
        QFETCH(QString, expected);
        QCOMPARE(CheckCycle::withTimeSuffix(time, QDateTime(QDate(2015, 12, 14), QTime(9, 5, 3))),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestCheckCycle)
#include "test_app_checkcycle.moc"
