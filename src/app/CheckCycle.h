#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "helpers/AppError.h"

class Console;
class TDM1;
struct SettingsRecord;

// A check that failed, as a value: the program's own error with its kind (none for an exception
// from elsewhere, a library's), and the reason as the operator reads it: the error's text and
// what to look at. It crosses from the worker's thread to the window's in a queued signal, so
// the window decides on the kind, never on a text.
struct CheckFailure {
    std::optional<AppError> error;
    QString reason;

    // The kind, when the error was one of the program's own.
    std::optional<AppError::Kind> kind() const {
        return error ? std::optional<AppError::Kind>(error->kind()) : std::nullopt;
    }
};
// How a check ended: nothing when it succeeded.
using CheckEnd = std::optional<CheckFailure>;

// The clock that drives all work: a one-second timer counts the remaining time down from the
// configured interval, and at zero one check runs with the timer stopped, so checks never
// overlap. Only QtCore is used here: the headless service drives the same cycle without a display.
class CheckCycle : public QObject {
    Q_OBJECT
public:
    // How an error that escapes a check is handled.
    enum class Mode {
        Window,  // an operator is there: the error is also shown in a box and on the tray
        Service,   // nobody is there: the error is only logged
    };

    // The longest interval whose length in milliseconds still fits an unsigned 32-bit count.
    static constexpr int MaxIntervalMinutes = 71582;

    // settings is the settings record the interval is read from whenever the countdown starts.
    CheckCycle(TDM1& dm, Console& console, const SettingsRecord& settings,
               std::function<void()> check, Mode mode, QObject* parent = nullptr);

    // The check body: the hourly count line, the deadline scan and the queue. May throw.
    void setCheck(std::function<void()> check) { check_ = std::move(check); }
    // The window's way: start starts the check on another thread and returns at once; the
    // check's end is handed back through checkFinished. Takes the place of setCheck's body.
    void setBackgroundCheck(std::function<void()> start);
    // The check started through setBackgroundCheck has ended, with its failure (none: it
    // succeeded).
    void checkFinished(const CheckEnd& checkEnd);
    // A check started through setBackgroundCheck has not ended yet.
    bool checkRunning() const { return running_; }
    // How the last check ended (nothing: it succeeded, or none ran yet).
    const CheckEnd& lastCheckEnd() const { return lastEnd_; }

    // Runs one check body on the calling thread with that thread's connection. After a failure
    // writes the error line (that the check failed, when the next try comes, the reason with its
    // kind in front and what to look at) and opens a lost connection again. The next try is one
    // interval of `settings` (read after the check) from the failure. Returns the failure with
    // its kind; nothing when the check succeeded.
    static CheckEnd runCheck(TDM1& dm, Console& console, const std::function<void()>& check,
                              const SettingsRecord& settings);

    // "Şimdi kontrol et": runs a check now, unless one is running, and then starts the
    // countdown again from the interval (paused still when the switch is off). The window's
    // menu and button call it, and so can anything else that drives this cycle.
    enum class CheckNowResult { Started, AlreadyRunning };
    CheckNowResult checkNow();

    // The line the program starts with: `opening` ("ZorirEderer başladı."), the database, and
    // when the first check comes (now plus what is left of the countdown) and the interval.
    QString startLine(const QString& opening, const QString& databaseName,
                           const QDateTime& now) const;
    // A time as a Turkish sentence takes it: "14:05'te", with the date in front when it is not
    // on the day of `now` ("15.12.2015 00:00'da").
    static QString withTimeSuffix(const QDateTime& when, const QDateTime& now);

    quint32 KontrolSure() const { return KontrolSure_; }  // length of the countdown, ms
    quint32 KalanZaman() const { return KalanZaman_; }    // time left until the check, ms
    // The countdown is running (not paused, not held at zero by a running check).
    bool countdownRunning() const { return Timer2.isActive(); }
    // The length of one tick of the countdown, ms.
    int tickInterval() const { return Timer2.interval(); }
    // Moves the countdown to remaining ms before the check, e.g. to the last second of it.
    void setRemaining(quint32 remaining) { KalanZaman_ = remaining; }

    // The interval input was edited and the change not yet carried over to the countdown.
    bool SureDegisti() const { return SureDegisti_; }
    // Set by the window when the interval input loses the focus with another text; only the
    // countdown's restart clears it.
    void markIntervalChanged() { SureDegisti_ = true; }

    // Starts the countdown again from the configured interval (read now) and restarts the
    // timer, whatever the switch shows.
    void SayaciYenidenBaslat();
    // One tick: one second less, the display, and the check when zero is reached.
    void Timer2Timer();
    // Back to the full interval; the window asks the operator first.
    void reset();
    // The on/off switch: pauses or resumes the countdown; KalanZaman is kept.
    void setSwitchedOn(bool switchedOn);
    bool switchedOn() const { return switchedOn_; }

    // Checks are failing: the last check ended with an error and none has succeeded since.
    // The countdown still runs; the next check is the retry.
    bool stopped() const { return stopped_; }
    // Why the last check failed, while stopped() holds.
    QString stopReason() const { return stopReason_; }

    // What the countdown box shows now.
    QString remainingText() const { return remainingText_; }
    // The interval in minutes as it is used: bounded to 1 .. MaxIntervalMinutes.
    static int effectiveInterval(int minutes);

signals:
    void remainingChanged(const QString& text);  // hh:mm:ss for EditKalanZaman
    void trayIconChanged(int image);              // 1 switch on, 0 switch off
    // Window mode, at the first failing check after a good one: the failure, its kind and
    // reason. Only once per run of failures, so a long outage does not pile up boxes.
    void checkFailed(const CheckFailure& error);
    // Checks started failing (with the reason) or succeed again (stopped false).
    void stateChanged(bool stopped, const QString& reason);
    // A check starts (at the end of the countdown or asked for now).
    void checkStarted();
    // A check has ended and its outcome is shown.
    void checkCompleted();

private:
    void doCheck();
    // What follows a check on the cycle's thread: the countdown again, the failing state.
    void handleResult(const CheckEnd& checkEnd);
    // After a failed check: the connection made again when it was lost, said on the console.
    static void reconnectAfterFailure(TDM1& dm, Console& console);
    // checkCompleted, then the box of a new run of failures when there is one.
    void announceEnd();

    TDM1& dm_;
    Console& console_;
    const SettingsRecord& settings_;
    quint32 KontrolSure_ = 0;
    quint32 KalanZaman_ = 0;
    bool SureDegisti_ = false;
    QTimer Timer2;
    std::function<void()> check_;
    std::function<void()> backgroundCheck_;
    bool running_ = false;
    Mode mode_;
    bool switchedOn_ = true;
    bool stopped_ = false;
    QString stopReason_;
    CheckEnd lastEnd_;
    std::optional<CheckFailure> boxError_;  // the failure the box is still to show
    QString remainingText_;
};

Q_DECLARE_METATYPE(CheckFailure)
Q_DECLARE_METATYPE(CheckEnd)
