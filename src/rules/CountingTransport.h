#pragma once

#include <atomic>
#include <exception>

#include "mail/MailTransport.h"
#include "plan/CheckObserver.h"
#include "rules/QueueAttempts.h"

// Stands between one check and the real transport and counts the mails that could not be sent,
// so that a run of one check can tell whoever started it that some mail did not go out, even
// though each failure was already reported on its own line and the check went on. It also
// counts the mails it was asked to send, so the check knows whether a mail server was used.
//
// The queue sends on a thread of its own: the counts are atomic, and the observer is told of a
// failure on the thread that met it.
class CountingTransport final : public MailTransport {
public:
    explicit CountingTransport(MailTransport& transport) : transport_(transport) {}

    DeliveryResult send(const SmtpSettings& smtp, const OutgoingMail& mail) override {
        ++attempted_;
        try {
            return transport_.send(smtp, mail);
        } catch (const MailError& e) {
            ++unsent_;
            if (observer_) observer_->mailFailed(QueueAttempts::failureKind(e));
            throw;
        } catch (const SendWithdrawn&) {
            // Withdrawn before the server took it: nothing failed.
            throw;
        } catch (const std::exception&) {
            if (observer_) observer_->mailFailed(QStringLiteral("diger"));
            throw;
        }
    }

    void openSession() override { transport_.openSession(); }
    void closeSession() override { transport_.closeSession(); }
    bool sendsOnAnyThread() const override { return transport_.sendsOnAnyThread(); }

    // A mail whose attachment file could not be written: a fault of the work folder.
    void notSent() override {
        ++unsent_;
        if (observer_) observer_->mailFailed(QStringLiteral("dosya"));
    }

    void reset() {
        unsent_ = 0;
        attempted_ = 0;
    }
    int unsentCount() const { return unsent_; }
    // The mails handed to the transport since reset (sent or not).
    int attemptedCount() const { return attempted_; }

    // Told of every mail that could not be sent; none by default. Set before the check runs.
    void setObserver(CheckObserver* observer) { observer_ = observer; }

private:
    MailTransport& transport_;
    std::atomic<int> unsent_{0};
    std::atomic<int> attempted_{0};
    CheckObserver* observer_ = nullptr;
};
