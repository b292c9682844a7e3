#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <deque>
#include <optional>

#include "console/Renk.h"

// What the serving program is doing, as its window would show it, kept for the web's thread:
// the console's lines, the countdown and its switch, how the checks ended, and the counters
// /metrics reads. The program's thread writes (app/ connects the console and the check cycle
// to it), the web's thread reads copies; every member function takes the lock, so both may
// call at any time.
class ProgramState {
public:
    struct ConsoleLine {
        qint64 seq = 0;  // 1, 2, 3… for the life of the program; a cleared console keeps counting
        QString text;    // as the window shows it: time stamp, "> ", message
        Renk colour = Renk::Black;
    };

    struct Snapshot {
        QString program;  // "hizmet" or "tepsi"
        QDateTime startedAt;
        bool switchedOn = true;
        bool checkRunning = false;
        QDateTime nextCheck;    // invalid while paused or running
        QString remainingText;  // hh:mm:ss as the countdown box shows it
        int intervalMinutes = 0;
        QDateTime lastCheckStart;  // invalid before the first check
        QDateTime lastCheckEnd;
        QString lastOutcome;  // "ok", "failed", "skipped"; empty before the first check
        bool lastCheckFailed = false;
        QString lastFailureKind;  // the stored kind word ("veritabani", "baglanti", ...)
        QString lastFailureReason;
        QDateTime lastGoodCheck;                 // the end of the last check that succeeded
        bool failingSinceGood = false;           // a check failed and none succeeded since
        std::optional<bool> databaseAnswered;    // at the last check; none before the first
        std::optional<bool> mailServerAnswered;  // none when the check did not need it
        qint64 lastCheckMillis = 0;
        // Counters since the start.
        QHash<QString, qint64> mailsSent;            // "notice", "queue"
        QHash<QString, qint64> failuresByKind;       // failed mails, by kind word
        QHash<QString, qint64> checkFailuresByKind;  // failed checks, by kind word
        QHash<QString, qint64> checksByOutcome;      // "ok", "failed", "skipped"
    };

    explicit ProgramState(const QString& program, int maxLines);

    // The console's side.
    void appendLine(const QString& text, Renk colour);
    void clearLines();
    // The lines after seq (all kept ones for 0), oldest first, at most maxLines.
    QList<ConsoleLine> linesAfter(qint64 seq) const;
    // The first seq written after the console was last emptied: the lines before it are gone
    // from the window too. 0 while it never was.
    qint64 clearedBefore() const;
    int maxLines() const;

    // When the program started (the program's clock; the construction's time until then).
    void setStartedAt(const QDateTime& at);

    // The cycle's side.
    void setSwitchedOn(bool on);
    void setCountdown(const QDateTime& nextCheck, const QString& remainingText,
                      int intervalMinutes);
    void checkStarted(const QDateTime& at);
    // outcome: "ok", "failed" or "skipped"; failureKind/reason for "failed".
    void checkEnded(const QDateTime& at, const QString& outcome, const QString& failureKind,
                    const QString& reason, std::optional<bool> databaseAnswered,
                    std::optional<bool> mailServerAnswered);
    // One mail the server took ("notice" or "queue"); one mail that failed, by kind word.
    void mailSent(const QString& kind);
    void mailFailed(const QString& kind);

    Snapshot snapshot() const;

private:
    mutable QMutex mutex_;
    Snapshot state_;
    std::deque<ConsoleLine> lines_;
    qint64 nextSeq_ = 1;
    qint64 clearedBefore_ = 0;
    int maxLines_;
};
