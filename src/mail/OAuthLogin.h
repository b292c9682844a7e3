#pragma once

#include <QString>
#include <chrono>
#include <functional>

#include "data/AppConfig.h"
#include "data/OAuthSettings.h"

// The one sign-in of a person that gives the program a refresh token for the mail account
// (the refresh-token grant): the device authorization grant (RFC 8628) where the provider has a
// device endpoint, otherwise the authorization-code grant with PKCE and a loopback redirect
// (RFC 8252). Either way the person signs in with a browser, on this or any other computer.
//
// Every instruction goes to `say` in Turkish. Throws MailError with a Turkish text when no
// token came (the provider refused, the code expired, the time ran out).
class OAuthLogin {
public:
    using Say = std::function<void(const QString&)>;

    OAuthLogin(const MailConfig& cfg, Say say);

    // What one second of the provider's polling interval lasts here, and what slow_down adds
    // to the interval (5 seconds by RFC 8628): a test shortens them.
    void setSecond(std::chrono::milliseconds second) { second_ = second; }
    // The longest wait for the browser's return to the loopback address.
    void setRedirectTimeout(std::chrono::milliseconds timeout) { redirectTimeout_ = timeout; }

    // The refresh token; throws MailError.
    QString run(const OAuthSettings& o);

    QString deviceFlow(const OAuthSettings& o);
    QString authorizationCodeFlow(const OAuthSettings& o);

private:
    MailConfig cfg_;
    Say say_;
    std::chrono::milliseconds second_{1000};
    std::chrono::milliseconds redirectTimeout_{std::chrono::minutes(10)};
};
