#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <utility>

#include "data/AppConfig.h"

// Talks to an OAuth2 provider's endpoints over libcurl's HTTP (the SMTP client's own library):
// a form posted, a JSON object back. The waits are those of the SMTP connection.
//
// Failures are MailErrors of the kinds the SMTP exchange has: a provider that cannot be reached
// or answers with a server error is a connection failure (temporary); a refusal of the client or
// of the grant (invalid_client, invalid_grant, ...) is a refused login, with the provider's
// error and error_description. No text carries a secret or a token.
class OAuthClient {
public:
    using Form = QList<std::pair<QString, QString>>;

    struct Reply {
        long status = 0;
        QJsonObject json;  // empty when the body was no JSON object
    };

    // What a token endpoint gave.
    struct Tokens {
        QString accessToken;
        qint64 expiresIn = 0;  // seconds; 0 when the provider did not say
        QString refreshToken;  // empty when it did not issue a new one
    };

    explicit OAuthClient(const MailConfig& cfg);

    // Posts the form; throws MailError(MailConnection) when no HTTP reply came. `secrets` are hidden
    // from every text that leaves.
    Reply post(const QString& url, const Form& form, const QStringList& secrets) const;

    // Asks the token endpoint for tokens; throws MailError as above on any refusal.
    Tokens token(const QString& url, const Form& form, const QStringList& secrets) const;

    // The error of a refusing reply, as the operator reads it (Turkish, provider's words).
    static QString refusalText(const QJsonObject& json, long status);
    // The provider's error code ("invalid_grant"), empty when there is none.
    static QString errorCode(const QJsonObject& json);

private:
    MailConfig cfg_;
};
