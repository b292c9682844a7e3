#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "helpers/AppError.h"
#include "rules/CheckOutcomes.h"

class TDM1;

// What an administrator asks first about the outgoing mail: how long the queue is and how old
// its oldest row, which rows keep failing or are held and why, how close the last hour is to
// the cap, when a mail last went out, and how the latest check of every program ended. Read in
// a handful of statements, without the check lock and without writing anything.
//
// The checks count when they started within the last two check intervals (the interval of the
// settings row): a program that has not checked for longer has stopped or hangs. The status is
// a problem (exit code 7) when the latest check of such a program failed, or when no program
// checked within that time; otherwise failing or held rows make it 6.
class QueueStatus {
public:
    struct AttemptRow {
        qint64 queueId = 0;
        QString recipients;
        QString subject;
        int attempts = 0;
        int permanentFailures = 0;  // permanent refusals in a row
        QDateTime firstAttempt;
        QDateTime lastAttempt;
        QString lastErrorKind;
        QString lastError;
        bool held = false;
    };

    QDateTime readAt;  // when it was read (local time)
    int queueLength = 0;
    QDateTime oldestRow;  // EKLEMEZAMANI of the oldest row; invalid when unknown
    QList<AttemptRow> attemptRows;  // rows with failed attempts, held or not, by EPOSTAQUEID
    int lastHourMessages = 0;   // log rows of the last hour
    int lastHourAddresses = 0;   // their recipient addresses, the count the cap is set in
    int hourlyCap = 0;
    QDateTime lastSent;             // the latest log row; invalid when the log is empty
    QList<CheckOutcomes::Row> checks;  // every program's latest check, the latest first
    int checkIntervalMinutes = 0;      // of the settings row, as the countdown uses it

    // Reads everything. DatabaseError passes to the caller.
    static QueueStatus read(const TDM1& dm, const QDateTime& now);

    int heldCount() const;
    int failingCount() const;  // failing rows that are not held
    // A check counts when it started within the last two intervals.
    bool isRecent(const CheckOutcomes::Row& check) const;
    int recentChecks() const;
    int failingChecks() const;  // recent checks that failed
    // How --status ends: a recent check that failed, or none that ran recently, goes before
    // failing or held rows.
    ExitCode outcome() const {
        if (failingChecks() > 0 || recentChecks() == 0) return ExitCode::CheckFailing;
        return heldCount() + failingCount() > 0 ? ExitCode::QueueFailing
                                                          : ExitCode::Ok;
    }
    int exitCode() const { return exitStatus(outcome()); }

    // The summary line of the window: queue length, failing, held.
    QString summary() const;
    // The readable form for a terminal.
    QString plainText() const;
    // The form for monitoring (UTF-8 JSON, indented).
    QByteArray json() const;
    // The same as an object, for an answer that carries it inside its own.
    QJsonObject jsonObject() const;

    // "2 gün 3 saat 5 dakika"; under a minute "1 dakikadan az".
    static QString durationText(qint64 seconds);
};
