#pragma once

#include "mail/MailTransport.h"

// Stands between one check and the real transport and counts the mails that could not be sent,
// so that a run of one check can tell whoever started it that some mail did not go out, even
// though each failure was already reported on its own line and the check went on.
class CountingTransport final : public MailTransport {
public:
    explicit CountingTransport(MailTransport& transport) : transport_(transport) {}

    DeliveryResult send(const SmtpSettings& smtp, const OutgoingMail& mail) override {
        try {
            return transport_.send(smtp, mail);
        } catch (const MailError&) {
            ++unsent_;
            throw;
        }
    }

    void openSession() override { transport_.openSession(); }
    void closeSession() override { transport_.closeSession(); }
    bool sendsOnAnyThread() const override {
        return transport_.sendsOnAnyThread();
    }

    void notSent() override { ++unsent_; }

    void reset() { unsent_ = 0; }
    int unsentCount() const { return unsent_; }

private:
    MailTransport& transport_;
    int unsent_ = 0;
};
