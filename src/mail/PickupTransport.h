#pragma once

#include <QString>

#include "mail/MailTransport.h"

// Drops every message as a complete .eml file into a folder, where a mail server's pickup
// service (or a person) takes it. A file appears whole or not at all: it is written under a
// temporary name and renamed. A written file counts as an accepted mail.
class PickupTransport final : public MailTransport {
public:
    explicit PickupTransport(QString dir);

    // The SMTP settings are not used. Throws MailError when the recipients do not read or the
    // file cannot be written.
    DeliveryResult send(const SmtpSettings& smtp, const OutgoingMail& mail) override;

    QString dir() const { return dir_; }
    // Files and the composer only.
    bool sendsOnAnyThread() const override { return true; }

private:
    QString dir_;
};
