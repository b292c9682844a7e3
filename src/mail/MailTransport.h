#pragma once

#include <QString>
#include <stdexcept>

#include "mail/OutgoingMail.h"

// A send that did not reach the server's acceptance. The text is what the operator reads after
// "HATA: " on the console: Turkish, with the server's own reply where there is one.
class MailError : public std::runtime_error {
public:
    explicit MailError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString text() const { return text_; }

private:
    QString text_;
};

// Hands one complete message to the outside world: an SMTP server, or a pickup folder.
// One call, one connection, closed in every case. Throws MailError when the message was not
// accepted.
class MailTransport {
public:
    virtual ~MailTransport() = default;
    virtual void gonder(const SmtpSettings& smtp, const OutgoingMail& mail) = 0;
};
