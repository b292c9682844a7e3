#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <mutex>

#include "data/AppConfig.h"
#include "mail/OAuthClient.h"
#include "mail/OutgoingMail.h"

class RefreshTokenStore;

// The access token of the mail account's OAuth2 login, kept in memory until shortly before it
// expires (MailConfig::oauthExpiryMargin) and shared by every mail sent meanwhile: one request
// to the provider per token lifetime, not one per mail. Thread-safe.
//
// With the refresh-token grant the refresh token is taken from the store where one is set (so
// that a token another program rotated is seen) and a rotated one is written back there by
// compare-and-set. A refresh refused with invalid_grant is tried again with the token the store
// holds by then, should another program have rotated it meanwhile.
class OAuthTokens {
public:
    explicit OAuthTokens(const MailConfig& cfg);

    void setStore(std::shared_ptr<RefreshTokenStore> store);
    // How long to wait for another program's rotation to reach the store, between the reads
    // after a refused refresh (a test sets it short).
    void setRotationWait(std::chrono::milliseconds wait) { rotationWait_ = wait; }

    // A token that is good for a while yet; fetched now when none is held for these settings.
    // Throws MailError (connection or login kind).
    QString accessToken(const SmtpSettings& smtp);
    // The SMTP server refused `refused`: a fresh one, never that one again.
    QString renew(const SmtpSettings& smtp, const QString& refused);

private:
    QString fetch(const SmtpSettings& smtp);
    OAuthClient::Tokens refreshGrant(const SmtpSettings& smtp, const QStringList& secrets);

    OAuthClient client_;
    std::chrono::seconds margin_;
    std::chrono::milliseconds rotationWait_{1000};
    std::shared_ptr<RefreshTokenStore> store_;

    std::mutex lock_;
    QByteArray key_;  // the settings the held token belongs to
    QString token_;
    std::chrono::steady_clock::time_point usableUntil_;
    QString refreshToken_;  // the latest one this program got, where there is no store
};
