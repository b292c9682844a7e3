#pragma once

#include <QString>

#include "data/SettingsTable.h"

// How the mail account logs in to the SMTP server, beside its server, account and password:
// with the password, or with an OAuth2 access token that the provider's token endpoint issues
// to the program's registered client. Kept in the settings row with the SMTP settings, so every
// workstation and service of one database sends with the same account. The client secret and
// the refresh token are held here in the clear; only their stored form is protected.
struct OAuthSettings {
    static constexpr const char* kPassword = "password";
    static constexpr const char* kOAuth2 = "oauth2";
    static constexpr const char* kClientCredentials = "client_credentials";
    static constexpr const char* kRefreshToken = "refresh_token";

    QString method = Settings::SmtpAuthMethod.value();  // "password" or "oauth2"
    QString grant = Settings::OAuthGrant.value();       // "client_credentials" or "refresh_token"
    QString tokenUrl;
    QString deviceUrl;     // device authorization endpoint (RFC 8628); empty: none
    QString authorizeUrl;  // authorization endpoint, for the code grant with PKCE
    QString clientId;
    QString clientSecret;  // never printed
    QString scope;         // blank-separated
    QString refreshToken;  // never printed; obtained by --oauth-login

    bool enabled() const { return method == QLatin1String(kOAuth2); }
    bool refreshGrant() const { return grant == QLatin1String(kRefreshToken); }

    friend bool operator==(const OAuthSettings&, const OAuthSettings&) = default;
};
