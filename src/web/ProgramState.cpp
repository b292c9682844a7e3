/*
 * Mirrors one program's console lines and state so the web side can read them while the program's
 * thread writes. Every method except maxLines() takes mutex_. Each line gets a consecutive
 * sequence number, so a reader asks linesAfter() with the last number it saw. clearLines() records
 * in clearedBefore() from which number the lines were wiped. snapshot() hands out a copy of the
 * state fields.
 */
#include "web/ProgramState.h"

#include <QMutexLocker>
#include <algorithm>

ProgramState::ProgramState(const QString& program, int maxLines)
    : maxLines_(std::max(1, maxLines)) {
    state_.program = program;
    state_.startedAt = QDateTime::currentDateTime();
}

void ProgramState::appendLine(const QString& text, Renk colour) {
    QMutexLocker lock(&mutex_);
    // nextSeq_ keeps counting across clears and trims, so a sequence number is never reused.
    lines_.push_back(ConsoleLine{nextSeq_++, text, colour});
    // The window keeps the newest lines only; so does this copy.
    while (lines_.size() > size_t(maxLines_)) lines_.pop_front();
}

void ProgramState::clearLines() {
    QMutexLocker lock(&mutex_);
    lines_.clear();
    // Every line numbered below clearedBefore_ has been cleared, which lets a reader holding older
    // lines tell that its copy is out of date.
    clearedBefore_ = nextSeq_;
}

QList<ProgramState::ConsoleLine> ProgramState::linesAfter(qint64 seq) const {
    QMutexLocker lock(&mutex_);
    QList<ConsoleLine> result;
    // Sequence numbers are consecutive within the kept lines: the first one after seq is found
    // by arithmetic, not by a walk over all of them.
    if (lines_.empty()) return result;
    const qint64 first = lines_.front().seq;
    const qint64 start = std::max<qint64>(0, seq + 1 - first);
    for (size_t i = size_t(std::min<qint64>(start, qint64(lines_.size()))); i < lines_.size(); ++i)
        result.append(lines_[i]);
    return result;
}

qint64 ProgramState::clearedBefore() const {
    QMutexLocker lock(&mutex_);
    return clearedBefore_;
}

int ProgramState::maxLines() const {
    return maxLines_;
}

void ProgramState::setStartedAt(const QDateTime& at) {
    QMutexLocker lock(&mutex_);
    state_.startedAt = at;
}

void ProgramState::setSwitchedOn(bool on) {
    QMutexLocker lock(&mutex_);
    state_.switchedOn = on;
    // Switching off clears nextCheck, so no countdown target is shown while the program is off.
    if (!on) state_.nextCheck = QDateTime();
}

void ProgramState::setCountdown(const QDateTime& nextCheck, const QString& remainingText,
                                int intervalMinutes) {
    QMutexLocker lock(&mutex_);
    state_.nextCheck = nextCheck;
    state_.remainingText = remainingText;
    state_.intervalMinutes = intervalMinutes;
}

void ProgramState::checkStarted(const QDateTime& at) {
    QMutexLocker lock(&mutex_);
    state_.checkRunning = true;
    // While a check runs there is no next check and no end yet; both are cleared until checkEnded
    // fills them.
    state_.nextCheck = QDateTime();
    state_.lastCheckStart = at;
    state_.lastCheckEnd = QDateTime();
}

void ProgramState::checkEnded(const QDateTime& at, const QString& outcome,
                              const QString& failureKind, const QString& reason,
                              std::optional<bool> databaseAnswered,
                              std::optional<bool> mailServerAnswered) {
    QMutexLocker lock(&mutex_);
    state_.checkRunning = false;
    // Without a preceding checkStarted the start is taken as the end, so the recorded duration is
    // 0 instead of being measured from an invalid time.
    if (!state_.lastCheckStart.isValid()) state_.lastCheckStart = at;
    state_.lastCheckEnd = at;
    state_.lastCheckMillis = std::max<qint64>(0, state_.lastCheckStart.msecsTo(at));
    state_.lastOutcome = outcome;
    const bool failed = outcome == QLatin1String("failed");
    state_.lastCheckFailed = failed;
    state_.lastFailureKind = failed ? failureKind : QString();
    state_.lastFailureReason = failed ? reason : QString();
    if (failed) {
        state_.failingSinceGood = true;
        // A failure without a kind is counted under "diger", so every failure lands in some
        // bucket.
        ++state_.checkFailuresByKind[failureKind.isEmpty() ? QStringLiteral("diger") : failureKind];
    } else if (outcome == QLatin1String("ok")) {
        state_.failingSinceGood = false;
        state_.lastGoodCheck = at;
    }
    // A skipped check leaves the run of failures as it stood: another program did the work,
    // and says on its own how it went.
    state_.databaseAnswered = databaseAnswered;
    state_.mailServerAnswered = mailServerAnswered;
    // Every outcome is counted here, skipped ones included, even though only "failed" and "ok"
    // change the run of failures.
    ++state_.checksByOutcome[outcome];
}

void ProgramState::mailSent(const QString& kind) {
    QMutexLocker lock(&mutex_);
    ++state_.mailsSent[kind];
}

void ProgramState::mailFailed(const QString& kind) {
    QMutexLocker lock(&mutex_);
    ++state_.failuresByKind[kind.isEmpty() ? QStringLiteral("diger") : kind];
}

ProgramState::Snapshot ProgramState::snapshot() const {
    QMutexLocker lock(&mutex_);
    // The whole state is returned as a copy taken under the lock, so the caller reads it without
    // holding mutex_.
    return state_;
}
