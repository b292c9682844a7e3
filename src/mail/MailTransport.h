#pragma once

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
    explicit MailError(const QString& text, Tur tur = Tur::MesajReddedildi, bool gecici = false,
                       const QString& sunucu = QString())
        : AppError(tur, text, gecici, sunucu) {}
};

// A send stopped at its point of no return because the mail's teslimOnayi said no: nothing was
// handed over. Not a MailError: the mail did not fail, its sender withdrew it.
class TeslimDurduruldu final : public std::exception {
public:
    const char* what() const noexcept override { return "teslim durduruldu"; }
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
    // True when gonder may run on another thread than the one that made the transport (no
    // database connection or other thread-bound object is touched), one call at a time, and
    // honours the mail's teslimOnayi.
    virtual bool baskaIsParcacigindaGonderir() const { return false; }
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
