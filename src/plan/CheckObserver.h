#pragma once

#include <QString>

// Told what a check does while it runs, for whoever shows the program's state elsewhere (the
// web console's figures). Every call comes on the thread that does the work, the queue's send
// thread included, so an implementation takes care of its own locking. Each call does nothing
// by default; none of them may throw.
class CheckObserver {
public:
    virtual ~CheckObserver() = default;

    // A mail the server took, once its log row is written: KonuTuru 0 a deadline notice, 1 a
    // mail from the outgoing queue.
    virtual void mailLogged(int KonuTuru) { (void)KonuTuru; }
    // A mail that could not be sent, with the kind word of its failure as the queue's attempt
    // records store it ("baglanti", "kimlik", "alici-kalici", "dosya", "diger", ...).
    virtual void mailFailed(const QString& kind) { (void)kind; }
    // The check has ended as it was recorded: outcome "ok", "failed" or "skipped", the kind
    // word and the text of a failure, and whether a mail server was asked to take a mail.
    virtual void checkEnded(const QString& outcome, const QString& kind, const QString& text,
                            bool mailTried) {
        (void)outcome;
        (void)kind;
        (void)text;
        (void)mailTried;
    }
};
