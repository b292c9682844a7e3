#include "app/CheckCycle.h"

#include <exception>
#include <utility>

#include "app/Countdown.h"
#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseError.h"
#include "data/SettingsRecord.h"
#include "helpers/AppError.h"
#include "helpers/ErrorText.h"

CheckCycle::CheckCycle(TDM1& dm, Console& console, const SettingsRecord& settings,
                       std::function<void()> check, Mode mode, QObject* parent)
    : QObject(parent),
      dm_(dm),
      console_(console),
      settings_(settings),
      check_(std::move(check)),
      mode_(mode) {
    // A failure read as text (a test's signal spy, a log) gives its reason.
    static const bool converter = QMetaType::registerConverter<CheckFailure, QString>(
        [](const CheckFailure& f) { return f.reason; });
    Q_UNUSED(converter);
    Timer2.setInterval(1000);
    Timer2.setSingleShot(false);
    connect(&Timer2, &QTimer::timeout, this, &CheckCycle::Timer2Timer);
}

int CheckCycle::effectiveInterval(int minutes) {
    if (minutes < 1) return 1;
    if (minutes > MaxIntervalMinutes) return MaxIntervalMinutes;
    return minutes;
}

void CheckCycle::SayaciYenidenBaslat() {
    const int configured = settings_.msj_KontrolDakikaAraligi;
    const int minutes = effectiveInterval(configured);
    // The settings save accepts any whole number. An interval of 0 or less would never reach
    // its end and one past 49.7 days does not fit the millisecond count, so both are bounded
    // here and the operator is told every time the bounded value is used.
    if (configured < 1) {
        console_.KonsolaYaz(QStringLiteral("Kontrol dakika aralığı %1 geçersiz; 1 dakika olarak "
                                           "uygulanıyor.")
                                .arg(configured),
                            Renk::Red);
    } else if (configured > MaxIntervalMinutes) {
        console_.KonsolaYaz(QStringLiteral("Kontrol dakika aralığı %1 çok uzun; %2 dakika olarak "
                                           "uygulanıyor.")
                                .arg(configured)
                                .arg(MaxIntervalMinutes),
                            Renk::Red);
    }
    KontrolSure_ = quint32(minutes) * 60000u;
    KalanZaman_ = KontrolSure_;
    SureDegisti_ = false;
    Timer2.start();
}

void CheckCycle::Timer2Timer() {
    // A check running on its own thread holds the countdown at zero until it has ended.
    if (running_) return;
    // A tick that finds zero already (an interval bounded to nothing, or a tick queued while
    // the check ran) must not wrap round to a huge time: it stays at zero and runs the check.
    const quint32 step = quint32(Timer2.interval());
    KalanZaman_ = KalanZaman_ > step ? KalanZaman_ - step : 0;
    remainingText_ = remainingTimeText(KalanZaman_);
    emit remainingChanged(remainingText_);
    if (KalanZaman_ != 0) return;
    doCheck();
}

void CheckCycle::setBackgroundCheck(std::function<void()> start) {
    backgroundCheck_ = std::move(start);
}

void CheckCycle::doCheck() {
    Timer2.stop();
    running_ = true;
    emit checkStarted();
    if (backgroundCheck_) {
        // The check runs elsewhere; checkFinished carries on from here when it has ended.
        backgroundCheck_();
        return;
    }
    const CheckEnd checkEnd = runCheck(dm_, console_, check_, settings_);
    running_ = false;
    handleResult(checkEnd);
    // A check asked for while the switch is off leaves the countdown paused.
    if (!switchedOn_) Timer2.stop();
    announceEnd();
}

void CheckCycle::announceEnd() {
    emit checkCompleted();
    // The box waits for the operator: it comes after everything else of the check's end, so
    // the window is already as it will stay meanwhile.
    if (boxError_) emit checkFailed(*std::exchange(boxError_, std::nullopt));
}

void CheckCycle::checkFinished(const CheckEnd& checkEnd) {
    if (!running_) return;
    running_ = false;
    handleResult(checkEnd);
    // The switch may have been turned off while the check ran.
    if (!switchedOn_) Timer2.stop();
    announceEnd();
}

CheckCycle::CheckNowResult CheckCycle::checkNow() {
    if (running_) {
        console_.KonsolaYaz(QStringLiteral("Bir kontrol zaten sürüyor; bittiğinde sayaç yeniden "
                                           "başlayacak."),
                            Renk::Blue);
        return CheckNowResult::AlreadyRunning;
    }
    console_.KonsolaYaz(QStringLiteral("İstek üzerine kontrol şimdi yapılıyor."), Renk::Blue);
    KalanZaman_ = 0;
    remainingText_ = remainingTimeText(KalanZaman_);
    emit remainingChanged(remainingText_);
    doCheck();
    return CheckNowResult::Started;
}

namespace {
// The locative ending of a clock time as it is read out: after the minutes, or after the hour
// when the minutes are zero ("14:05'te", "14:00'te", "10:00'da", "14:30'da").
QString locativeSuffix(const QTime& time) {
    const int number = time.minute() != 0 ? time.minute() : time.hour();
    // bir iki üç dört beş altı yedi sekiz dokuz; on yirmi otuz kırk elli; sıfır
    static const char* const onesSuffixes[] = {"", "de", "de", "te", "te", "te", "da", "de", "de", "da"};
    static const char* const tensSuffixes[] = {"da", "da", "de", "da", "ta", "de"};
    const char* suffix = number % 10 != 0 ? onesSuffixes[number % 10] : tensSuffixes[number / 10];
    return QLatin1Char('\'') + QString::fromLatin1(suffix);
}
}  // namespace

QString CheckCycle::withTimeSuffix(const QDateTime& when, const QDateTime& now) {
    const QString time = when.time().toString(QStringLiteral("HH:mm"));
    const QString day = when.date() == now.date()
                            ? QString()
                            : when.date().toString(QStringLiteral("dd.MM.yyyy "));
    return day + time + locativeSuffix(when.time());
}

QString CheckCycle::startLine(const QString& opening, const QString& databaseName,
                                   const QDateTime& now) const {
    const QDateTime first = now.addMSecs(KalanZaman_);
    const quint32 minutesAway = (KalanZaman_ + 59999u) / 60000u;
    return QStringLiteral(
               "%1 Veritabanı: %2. İlk kontrol %3 (%4 dakika sonra), sonra her %5 "
               "dakikada bir.")
        .arg(opening, databaseName, withTimeSuffix(first, now))
        .arg(minutesAway)
        .arg(KontrolSure_ / 60000u);
}

CheckEnd CheckCycle::runCheck(TDM1& dm, Console& console, const std::function<void()>& check,
                               const SettingsRecord& settings) {
    CheckFailure failure;
    QString error;
    QString whatToCheck;
    try {
        if (check) check();
        return std::nullopt;
    } catch (const AppError& e) {
        failure.error = e;
        error = e.text();
        whatToCheck = e.whatToCheck();
    } catch (const std::exception& e) {
        // Not one of the program's own: whatever library said it, its words come after ours.
        error = QStringLiteral("Beklenmeyen hata: ") + errorText(e);
    }
    if (error.trimmed().isEmpty())
        error = QStringLiteral("Kontrol sırasında bilinmeyen bir hata oluştu.");
    error = error.trimmed();
    if (!whatToCheck.isEmpty()) {
        const QChar checkEnd = error.back();
        error += (checkEnd == QLatin1Char('.') || checkEnd == QLatin1Char('!') || checkEnd == QLatin1Char('?'))
                    ? QStringLiteral(" ")
                    : QStringLiteral(". ");
        error += whatToCheck;
    }
    // Whether or not an operator is there, the cycle goes on: a lost connection is opened
    // again and the next check after the interval is the retry. A cycle left waiting at zero
    // would look like normal running and never recover by itself. The line says so, and when.
    const QDateTime now = console.clock().now();
    const QDateTime next =
        now.addSecs(qint64(effectiveInterval(settings.msj_KontrolDakikaAraligi)) * 60);
    console.KonsolaYaz(errorLine(QStringLiteral("Kontrol yapılamadı; %1 yeniden denenecek: %2")
                                     .arg(withTimeSuffix(next, now), error)),
                       Renk::Red);
    reconnectAfterFailure(dm, console);
    failure.reason = error;
    return failure;
}

void CheckCycle::handleResult(const CheckEnd& checkEnd) {
    lastEnd_ = checkEnd;
    if (!checkEnd) {
        SayaciYenidenBaslat();
        if (stopped_) {
            stopped_ = false;
            stopReason_.clear();
            if (mode_ == Mode::Window)
                console_.KonsolaYaz(QStringLiteral("Kontroller yeniden çalışıyor."), Renk::Green);
            emit stateChanged(false, QString());
        }
        return;
    }
    const bool newlyStopped = !stopped_;
    stopped_ = true;
    stopReason_ = checkEnd->reason;
    SayaciYenidenBaslat();
    emit stateChanged(true, checkEnd->reason);
    if (mode_ == Mode::Window && newlyStopped) boxError_ = *checkEnd;
}

void CheckCycle::reconnectAfterFailure(TDM1& dm, Console& console) {
    try {
        if (dm.refreshConnection()) console.KonsolaYaz(TDM1::reconnectedText(), Renk::Black);
    } catch (const DatabaseError&) {
        console.KonsolaYaz(QStringLiteral("Veritabanı bağlantısı kurulamadı%1; bir sonraki "
                                          "kontrolde yeniden denenecek.")
                               .arg(dm.connectError().isEmpty()
                                        ? QString()
                                        : QStringLiteral(" (%1)").arg(dm.connectError())),
                           Renk::Red);
    }
}

void CheckCycle::reset() {
    KalanZaman_ = KontrolSure_;
    console_.KonsolaYaz(QStringLiteral("Zaman sıfırlandı."), Renk::Black);
}

void CheckCycle::setSwitchedOn(bool switchedOn) {
    switchedOn_ = switchedOn;
    if (switchedOn)
        Timer2.start();
    else
        Timer2.stop();
    emit trayIconChanged(switchedOn ? 1 : 0);
}
