#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

#include "helpers/AppError.h"
#include "plan/CheckObserver.h"
#include "web/ProgramControl.h"

class CheckCycle;
class Clock;
class Console;
class ProgramState;

// Keeps a ProgramState up to date with the program it lives in: the console's lines, the
// countdown and its switch, each check's start and end, and the mails of the checks (as their
// CheckObserver). Lives on the program's thread; the observer's calls may come from any thread.
//
// How a check ended is taken from the check itself when it got as far as recording it, and
// from the cycle's failure otherwise (a database that did not answer before the check began).
// Whether the database and the mail server answered is read from that end: a database failure
// means the database did not answer, a connection or login failure the mail server; a check
// that got past them answered for them, the mail server only when a mail was tried.
class ProgramFeed : public QObject, public CheckObserver {
    Q_OBJECT
public:
    ProgramFeed(ProgramState& state, Console& console, CheckCycle& cycle, const Clock& clock,
                QObject* parent = nullptr);

    // CheckObserver
    void mailLogged(int KonuTuru) override;
    void mailFailed(const QString& kind) override;
    void checkEnded(const QString& outcome, const QString& kind, const QString& text,
                    bool mailTried) override;

private:
    void onCheckStarted();
    void onCheckCompleted();
    void updateCountdown();

    struct Reported {
        QString outcome;
        QString kind;
        QString text;
        bool mailTried = false;
    };

    ProgramState& state_;
    CheckCycle& cycle_;
    const Clock& clock_;
    QMutex mutex_;
    std::optional<Reported> reported_;  // what the running check said of its end
};

// The browser's actions on this program: each is carried to the program's thread and carried
// out there, the caller never waits. The switch and the saved settings are handed to the
// program's own ways (the window's switch and inputs, or the service's record).
class CycleControl : public QObject, public ProgramControl {
    Q_OBJECT
public:
    CycleControl(CheckCycle& cycle, std::function<void(bool)> switchTo,
                 std::function<void(const SettingsRecord&)> adopt, QObject* parent = nullptr);

    void setSwitchedOn(bool switchedOn) override;
    bool checkNow() override;
    void settingsSaved(const SettingsRecord& record) override;

private:
    CheckCycle& cycle_;
    std::function<void(bool)> switchTo_;
    std::function<void(const SettingsRecord&)> adopt_;
    std::atomic<bool> running_{false};
};
