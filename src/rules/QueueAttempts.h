#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include "mail/MailTransport.h"

class TDM1;

// What the drain remembers about EPOSTAQUE rows that failed: attempts, first and last attempt,
// the last error's kind and text, and whether the row is held (table EPOSTADENEME).
//
// A row whose last N attempts were all refused for good by the server (a 5xx reply to its
// recipients or to the message) is held: the drain passes over it without any SMTP traffic
// until someone releases it (--retry). Failures that may pass by themselves, a server that
// cannot be reached or refuses the login, never count towards holding.
//
// Several workstations and a service share one database, and --retry runs outside the check
// lock: every write here is one statement that stays right whoever else touches the same row
// meanwhile (counts are raised in the statement itself, never read and written back).
class QueueAttempts {
public:
    static constexpr int DefaultMaxPermanentFailures = 3;

    explicit QueueAttempts(const TDM1& dm);

    // The kind written into SONHATATURU for a failure: "baglanti", "kimlik", "alici",
    // "mesaj", with "-gecici" or "-kalici" after the last two; "diger" for anything else.
    static QString failureKind(const MailError& e);
    // A refusal that will come back the same at the next attempt: 5xx to the recipients or the
    // message. Connection and login failures concern the server, not the row.
    static bool refusedForGood(const MailError& e);

    // Removes the rows whose queue row is gone (sent or deleted elsewhere): one statement.
    void removeOrphans() const;
    // Every row that has a record, with its held mark: one statement. The drain reads it once,
    // so that it passes over held rows and deletes a sent row's record only where there is one.
    QHash<qint64, bool> records() const;
    // The EPOSTAQUEIDs of the held rows.
    QSet<qint64> heldRows() const;

    // Records one failed attempt at `when`. password is taken out of the stored text should the
    // server have quoted it. Returns true when this attempt made the row held (its permanent
    // refusals in a row reached `limit`; 0 holds nothing), so the caller says so once.
    bool recordFailure(qint64 queueId, const QDateTime& when, const QString& kind, bool permanent,
                         const QString& text, const QString& password, int limit) const;

    // The statement that removes a sent row's record; run in the transaction of the log row
    // and the queue row's deletion.
    static QString deleteStatement();

    // Releases one row (or every row with tumu): its attempts and held mark are cleared, so it
    // goes at the next check. Returns the number of records cleared.
    int release(qint64 queueId) const;
    int releaseAll() const;
    // Whether EPOSTAQUE still holds the row: one a release names may have gone out or been
    // deleted meanwhile.
    bool isQueued(qint64 queueId) const;

    // A release as an operator asks for it (--retry, the web console): the row's record goes
    // whether or not the row is still queued, and the message says what became of it.
    struct Release {
        bool queued = true;  // false: the row is not in EPOSTAQUE (the message says so)
        int cleared = 0;     // records cleared
        QString message;     // Turkish, for the operator
    };
    Release releaseRow(qint64 queueId) const;
    Release releaseEveryRow() const;

    static constexpr int LastErrorMaxLength = 500;

private:
    const TDM1& dm_;
};
