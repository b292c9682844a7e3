#pragma once

#include "data/AppConfig.h"
#include "mail/MailTransport.h"

// Sends over SMTP with libcurl, one connection per mail, closed in every case.
//
// The exchange: EHLO with this machine's name (HELO when EHLO is refused); AUTH LOGIN when
// the user name is not empty and the server lists LOGIN, otherwise no authentication; MAIL FROM
// the From address; RCPT TO every address of the To list; the composed message as DATA.
//
// The password never crosses the wire in the clear when the server can do better: port 465
// speaks TLS from the first byte, every other port upgrades with STARTTLS whenever the server
// offers it, and the certificate is checked against the system's trust store (or the settings
// file's own CA file). Only a server that offers no TLS at all is spoken to in plain text, so
// that LAN relays keep working.
class SmtpTransport final : public MailTransport {
public:
    explicit SmtpTransport(MailConfig cfg);

    // Throws MailError with a Turkish text that carries the server's reply where there is one.
    void gonder(const SmtpSettings& smtp, const OutgoingMail& mail) override;

private:
    MailConfig cfg_;
};
