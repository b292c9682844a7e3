#pragma once

#include <QByteArray>
#include <memory>

#include "data/AppConfig.h"
#include "mail/MailTransport.h"
#include "mail/OAuthTokens.h"

class RefreshTokenStore;

// Sends over SMTP with libcurl. A single send has a connection of its own, closed at its end;
// within a session (openSession .. closeSession: a drain, a batch of notices) the mails go one after
// another over one connection, which is made again when the server has closed it meanwhile and
// closed after any failure and at the end of the session.
//
// The exchange: EHLO with this machine's name (HELO when EHLO is refused); AUTH LOGIN when
// the user name is not empty and the server lists LOGIN, otherwise no authentication; MAIL FROM
// the From address; RCPT TO every address of the To list; the composed message as DATA.
// A refused recipient does not stop the mail: it goes to the addresses the server accepted, and
// the refused ones come back with the server's reason; only a mail that no recipient accepted
// fails. An address whose local part is not ASCII goes only to a server that offers SMTPUTF8;
// elsewhere it is refused here, alone.
//
// No server reply is repeated with the password in it, in the clear or in the base64 forms the
// login sent.
//
// With an OAuth2 login (smtp.oauth) the account logs in with an access token (XOAUTH2, or
// OAUTHBEARER where the server offers only that) instead of the password; a refused token gets
// one fresh token and one more try.
//
// The password never crosses the wire in the clear when the server can do better: port 465
// speaks TLS from the first byte, every other port upgrades with STARTTLS whenever the server
// offers it, and the certificate is checked against the system's trust store (or the settings
// file's own CA file). Only a server that offers no TLS at all is spoken to in plain text, so
// that LAN relays keep working; with tls=off every server is, and STARTTLS is never asked for.
class SmtpTransport final : public MailTransport {
public:
    explicit SmtpTransport(MailConfig cfg);
    ~SmtpTransport() override;
    SmtpTransport(const SmtpTransport&) = delete;
    SmtpTransport& operator=(const SmtpTransport&) = delete;

    // Throws MailError with a Turkish text that carries the server's reply where there is one.
    DeliveryResult send(const SmtpSettings& smtp, const OutgoingMail& mail) override;
    void openSession() override;
    void closeSession() override;
    // libcurl's handle is used by one thread at a time; nothing else is thread-bound.
    bool sendsOnAnyThread() const override;
    // Where an OAuth2 refresh token is read and a rotated one written back; without one the
    // settings' token is used and a rotated one kept in memory only.
    void setRefreshTokenStore(std::shared_ptr<RefreshTokenStore> store);
    // The OAuth2 access tokens of this transport's mails (for a test to set its waits).
    OAuthTokens& oauthTokens() { return tokens_; }

    struct CurlHandle;

private:
    void dropHandle();

    MailConfig cfg_;
    OAuthTokens tokens_;
    std::unique_ptr<CurlHandle> handle_;
    QByteArray handleKey_;  // the server and account the kept connection belongs to
    bool noLogin_ = false;       // the server offers AUTH without LOGIN: sent without login
    bool noUtf8_ = false;         // the server was seen without SMTPUTF8 in this session
    QString heloName_;               // the name given in EHLO
    int sessionDepth_ = 0;
};
