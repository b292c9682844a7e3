#pragma once

#include <QString>
#include <stdexcept>

#include "mail/OutgoingMail.h"

// A send that did not reach the server's acceptance. The text is what the operator reads after
// "HATA: " on the console: Turkish, with the server's own reply where there is one.
//
// The kind says how far the send came and so how much it tells about the sends after it:
// a connection or login that failed will fail the same way for every mail of this check, while a
// refused recipient or message concerns that one mail only. Temporary (a 4xx reply, a time-out, a
// lost connection) is a failure that may pass by itself; permanent (a 5xx reply, a mail that
// cannot be composed) will come back the same until someone changes the settings or the mail.
class MailError : public std::runtime_error {
public:
    enum class Tur {
        Baglanti,         // no session: not reached, time-out, TLS, greeting or EHLO refused
        KimlikDogrulama,  // the server refused the login
        AliciReddedildi,  // RCPT refused
        MesajReddedildi,  // the sender or the message refused, or a mail that cannot be composed
    };

    explicit MailError(const QString& text, Tur tur = Tur::MesajReddedildi, bool gecici = false,
                       const QString& sunucu = QString())
        : std::runtime_error(text.toStdString()),
          text_(text),
          tur_(tur),
          gecici_(gecici),
          sunucu_(sunucu) {}
    QString text() const { return text_; }
    Tur tur() const { return tur_; }
    bool gecici() const { return gecici_; }
    bool kalici() const { return !gecici_; }
    // "host:port" of the SMTP server, or the pickup folder; empty when none was reached for.
    QString sunucu() const { return sunucu_; }
    // A failure that every further send of this check would meet too.
    bool gonderimiDurdurur() const { return tur_ == Tur::Baglanti || tur_ == Tur::KimlikDogrulama; }

private:
    QString text_;
    Tur tur_;
    bool gecici_;
    QString sunucu_;
};

// Hands one complete message to the outside world: an SMTP server, or a pickup folder.
// Throws MailError when the message was not accepted. A call on its own has its own connection,
// closed in every case; the calls between oturumuAc and oturumuKapat (a drain, a batch of
// notices) may share one.
class MailTransport {
public:
    virtual ~MailTransport() = default;
    virtual void gonder(const SmtpSettings& smtp, const OutgoingMail& mail) = 0;
    virtual void oturumuAc() {}
    virtual void oturumuKapat() {}
};

// One session for as long as it lives, closed however the run of sends ends.
class MailOturumu {
public:
    explicit MailOturumu(MailTransport& transport) : transport_(transport) {
        transport_.oturumuAc();
    }
    ~MailOturumu() { transport_.oturumuKapat(); }
    MailOturumu(const MailOturumu&) = delete;
    MailOturumu& operator=(const MailOturumu&) = delete;

private:
    MailTransport& transport_;
};
