/*
 * Feeds a ProgramState from the console, the check cycle and the running check. The constructor
 * first copies what already exists, then connects to the console and the cycle, so later changes
 * arrive as signals. A check reports its own end through checkEnded, from any thread, into
 * reported_ under mutex_. onCheckCompleted takes that report and merges it with the cycle's
 * failure. CycleControl takes the browser's requests and queues each one to its own thread, so the
 * caller never waits.
 */
#include "app/ProgramFeed.h"

#include <QMetaObject>
#include <QMutexLocker>

#include "app/CheckCycle.h"
#include "console/Console.h"
#include "helpers/Clock.h"
#include "rules/Check.h"
#include "web/ProgramState.h"

ProgramFeed::ProgramFeed(ProgramState& state, Console& console, CheckCycle& cycle,
                         const Clock& clock, QObject* parent)
    : QObject(parent), state_(state), cycle_(cycle), clock_(clock) {
    // The start time is the moment the feed is built.
    state_.setStartedAt(clock_.now());
    // The lines written before the feed began (the settings file's warnings) are there too.
    for (const Console::Line& line : console.lines()) state_.appendLine(line.text, line.colour);
    connect(&console, &Console::lineAppended, this,
            [this](const QString& text, Renk colour) { state_.appendLine(text, colour); });
    connect(&console, &Console::cleared, this, [this] { state_.clearLines(); });
    connect(&cycle, &CheckCycle::checkStarted, this, &ProgramFeed::onCheckStarted);
    connect(&cycle, &CheckCycle::checkCompleted, this, &ProgramFeed::onCheckCompleted);
    connect(&cycle, &CheckCycle::remainingChanged, this, &ProgramFeed::updateCountdown);
    connect(&cycle, &CheckCycle::trayIconChanged, this, [this](int image) {
        // Image 0 is the stopped tray picture; any other image, running or failing, counts as
        // switched on.
        state_.setSwitchedOn(image != 0);
        updateCountdown();
    });
    state_.setSwitchedOn(cycle.switchedOn());
    updateCountdown();
}

void ProgramFeed::mailLogged(int KonuTuru) {
    // Subject type 0 is reported as "notice"; any other value is reported as "queue".
    state_.mailSent(KonuTuru == 0 ? QStringLiteral("notice") : QStringLiteral("queue"));
}

void ProgramFeed::mailFailed(const QString& kind) {
    state_.mailFailed(kind);
}

void ProgramFeed::checkEnded(const QString& outcome, const QString& kind, const QString& text,
                             bool mailTried) {
    // The lock is needed because the check may call this from a thread other than the feed's.
    QMutexLocker lock(&mutex_);
    // When a check reports more than once, the last report wins.
    reported_ = Reported{outcome, kind, text, mailTried};
}

void ProgramFeed::onCheckStarted() {
    {
        QMutexLocker lock(&mutex_);
        // Cleared so that a check recording nothing does not inherit the previous check's report.
        reported_.reset();
    }
    state_.checkStarted(clock_.now());
}

void ProgramFeed::onCheckCompleted() {
    std::optional<Reported> reported;
    {
        QMutexLocker lock(&mutex_);
        // Taken and cleared in one step under the lock, so each report is used at most once.
        reported = std::exchange(reported_, std::nullopt);
    }
    const std::optional<CheckFailure>& failure = cycle_.lastCheckEnd();
    QString outcome;
    QString kind;
    QString reason;
    bool mailTried = false;
    if (failure) {
        // An error escaped the check: what the check recorded of it, if it got that far, names
        // its kind; the cycle's reason is what the console said.
        outcome = QStringLiteral("failed");
        // The kind comes from the check's report if it named one; otherwise from the failure's
        // kind; otherwise it is "diger".
        kind =
            reported && !reported->kind.isEmpty()
                ? reported->kind
                : (failure->kind() ? Check::kindWord(*failure->kind()) : QStringLiteral("diger"));
        reason = failure->reason;
        mailTried = reported && reported->mailTried;
    } else if (reported) {
        outcome = reported->outcome;
        kind = reported->kind;
        reason = reported->text;
        mailTried = reported->mailTried;
    } else {
        // A check body that records nothing (a test's) and did not fail.
        outcome = QStringLiteral("ok");
    }

    std::optional<bool> database;
    std::optional<bool> mailServer;
    // Unset means unknown. For example, "kimlik" gives database true and mailServer false. No kind
    // with a mail tried gives both true. No kind without a mail leaves mailServer unset.
    if (kind == QLatin1String("veritabani")) {
        database = false;
    } else {
        database = true;
        if (kind == QLatin1String("baglanti") || kind == QLatin1String("kimlik"))
            mailServer = false;
        else if (mailTried)
            mailServer = true;
    }
    state_.checkEnded(clock_.now(), outcome, kind, reason, database, mailServer);
    updateCountdown();
}

void ProgramFeed::updateCountdown() {
    // The next check time is only given while the countdown runs and no check is running;
    // otherwise it is a null QDateTime.
    const QDateTime next = cycle_.countdownRunning() && !cycle_.checkRunning()
                               ? clock_.now().addMSecs(cycle_.KalanZaman())
                               : QDateTime();
    // The period is shown in whole minutes: 300000 ms gives 5, and 90000 ms gives 1.
    state_.setCountdown(next, cycle_.remainingText(), int(cycle_.KontrolSure() / 60000u));
}

CycleControl::CycleControl(CheckCycle& cycle, std::function<void(bool)> switchTo,
                           std::function<void(const SettingsRecord&)> adopt, QObject* parent)
    : QObject(parent), cycle_(cycle), switchTo_(std::move(switchTo)), adopt_(std::move(adopt)) {
    // running_ is atomic because checkNow may be called from another thread while these slots
    // write it.
    connect(&cycle, &CheckCycle::checkStarted, this, [this] { running_ = true; });
    connect(&cycle, &CheckCycle::checkCompleted, this, [this] { running_ = false; });
}

void CycleControl::setSwitchedOn(bool switchedOn) {
    QMetaObject::invokeMethod(
        this, [this, switchedOn] { switchTo_(switchedOn); }, Qt::QueuedConnection);
}

bool CycleControl::checkNow() {
    // A request made while a check runs is refused at once, with false.
    if (running_) return false;
    QMetaObject::invokeMethod(
        this, [this] { cycle_.checkNow(); }, Qt::QueuedConnection);
    return true;
}

void CycleControl::settingsSaved(const SettingsRecord& record) {
    QMetaObject::invokeMethod(
        this, [this, record] { adopt_(record); }, Qt::QueuedConnection);
}
