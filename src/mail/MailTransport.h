#pragma once

#include <QList>
#include <QString>
#include <exception>

#include "helpers/AppError.h"
#include "mail/OutgoingMail.h"

// A send that did not reach the server's acceptance. The text is what the operator reads after
// "HATA: " on the console: Turkish, with the server's own reply where there is one.
//
// The kind says how far the send came and so how much it tells about the sends after it:
// a connection or login that failed will fail the same way for every mail of this check, while a
// refused recipient or message concerns that one mail only.
class MailError : public AppError {
public:
    explicit MailError(const QString& text, Kind kind = Kind::MessageRefused, bool temporary = false,
                       const QString& server = QString())
        : AppError(kind, text, temporary, server) {}
};

// A send stopped at its point of no return because the mail's mayHandOver said no: nothing was
// handed over. Not a MailError: the mail did not fail, its sender withdrew it.
class SendWithdrawn final : public std::exception {
public:
    const char* what() const noexcept override { return "teslim durduruldu"; }
};

// A recipient that did not get a mail the server took for the others.
struct RefusedRecipient {
    QString address;  // as given to the server
    // The server's reply, or why the program did not offer the address; never a secret.
    QString reason;
    bool temporary = false;  // a 4xx reply: the address may take mail later
};

// "kotu@ornek.com: 550 5.1.1 User unknown": one refused recipient, as console lines and log notes
// give it.
inline QString refusedText(const RefusedRecipient& r) {
    return r.address + QStringLiteral(": ") + r.reason;
}

// The note a log row of a mail with refused recipients carries: "Reddedilen alıcılar: " and each
// of them with its reason. Empty when none was refused.
inline QString refusedNote(const QList<RefusedRecipient>& refused) {
    if (refused.isEmpty()) return QString();
    QString note = QStringLiteral("Reddedilen alıcılar: ");
    for (qsizetype i = 0; i < refused.size(); ++i) {
        if (i > 0) note += QStringLiteral("; ");
        note += refusedText(refused[i]);
    }
    return note;
}

// What became of a mail that was handed over. A mail goes to every recipient the server
// accepts; only a mail that no recipient accepted fails (MailError).
struct DeliveryResult {
    QList<RefusedRecipient> refused;
};

// Hands one complete message to the outside world: an SMTP server, or a pickup folder.
// Throws MailError when the message was not accepted, for no recipient at all; the recipients
// refused while it went to the others come back in the result. A call on its own has its own
// connection, closed in every case; the calls between openSession and closeSession (a drain, a batch
// of notices) may share one.
class MailTransport {
public:
    virtual ~MailTransport() = default;
    virtual DeliveryResult send(const SmtpSettings& smtp, const OutgoingMail& mail) = 0;
    virtual void openSession() {}
    virtual void closeSession() {}
    // True when send may run on another thread than the one that made the transport (no
    // database connection or other thread-bound object is touched), one call at a time, and
    // honours the mail's mayHandOver.
    virtual bool sendsOnAnyThread() const { return false; }
    // A mail that failed before it reached the transport (its file could not be written in the
    // work folder): a transport that counts the failures of a check counts it too.
    virtual void notSent() {}
};

// One session for as long as it lives, closed however the run of sends ends.
class MailSession {
public:
    explicit MailSession(MailTransport& transport) : transport_(transport) {
        transport_.openSession();
    }
    ~MailSession() { transport_.closeSession(); }
    MailSession(const MailSession&) = delete;
    MailSession& operator=(const MailSession&) = delete;

private:
    MailTransport& transport_;
};
