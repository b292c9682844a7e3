#include "mail/OAuthTokens.h"

#include <QCryptographicHash>
#include <QThread>

#include "helpers/SecretScrubber.h"
#include "mail/MailTransport.h"
#include "mail/RefreshTokenStore.h"

namespace {
// The settings a token belongs to: another endpoint, client, secret, scope, grant or account
// gets a token of its own.
QByteArray keyOf(const SmtpSettings& s) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString& part : {s.oauth.tokenUrl, s.oauth.clientId, s.oauth.clientSecret,
                                s.oauth.scope, s.oauth.grant, s.username}) {
        h.addData(part.toUtf8());
        h.addData(QByteArrayView("\n"));
    }
    return h.result();
}

constexpr int kStoreReads = 5;  // reads of the store after a refused refresh
}  // namespace

OAuthTokens::OAuthTokens(const MailConfig& cfg)
    : client_(cfg), margin_(std::max(0, cfg.oauthExpiryMargin)) {}

void OAuthTokens::setStore(std::shared_ptr<RefreshTokenStore> store) {
    std::lock_guard g(lock_);
    store_ = std::move(store);
}

QString OAuthTokens::accessToken(const SmtpSettings& smtp) {
    std::lock_guard g(lock_);
    if (!token_.isEmpty() && key_ == keyOf(smtp) && std::chrono::steady_clock::now() < usableUntil_)
        return token_;
    return fetch(smtp);
}

QString OAuthTokens::renew(const SmtpSettings& smtp, const QString& refused) {
    std::lock_guard g(lock_);
    // Another mail may have renewed it already.
    if (!token_.isEmpty() && token_ != refused && key_ == keyOf(smtp) &&
        std::chrono::steady_clock::now() < usableUntil_)
        return token_;
    return fetch(smtp);
}

QString OAuthTokens::fetch(const SmtpSettings& smtp) {
    token_.clear();
    const OAuthSettings& o = smtp.oauth;
    const QStringList secrets{o.clientSecret, o.refreshToken, refreshToken_};
    using Kind = MailError::Kind;
    if (o.tokenUrl.trimmed().isEmpty() || o.clientId.trimmed().isEmpty())
        throw MailError(QStringLiteral("OAuth2 girişi için belirteç adresi ve istemci kimliği "
                                       "gerekli; ayarlar sekmesinde girin."),
                        Kind::MailLogin);
    const auto asked = std::chrono::steady_clock::now();
    OAuthClient::Tokens t;
    if (o.refreshGrant()) {
        t = refreshGrant(smtp, secrets);
    } else {
        if (o.clientSecret.isEmpty())
            throw MailError(QStringLiteral("OAuth2 istemci bilgileri akışı için istemci sırrı "
                                           "gerekli; ayarlar sekmesinde girin."),
                            Kind::MailLogin);
        t = client_.token(o.tokenUrl.trimmed(),
                          {{QStringLiteral("grant_type"), QStringLiteral("client_credentials")},
                           {QStringLiteral("client_id"), o.clientId.trimmed()},
                           {QStringLiteral("client_secret"), o.clientSecret},
                           {QStringLiteral("scope"), o.scope.trimmed()}},
                          secrets);
    }
    key_ = keyOf(smtp);
    token_ = t.accessToken;
    // A provider that does not say how long a token lasts gets an hour, the usual life.
    const qint64 life = t.expiresIn > 0 ? t.expiresIn : 3600;
    usableUntil_ = asked + std::chrono::seconds(life) - margin_;
    return token_;
}

OAuthClient::Tokens OAuthTokens::refreshGrant(const SmtpSettings& smtp,
                                              const QStringList& secrets) {
    const OAuthSettings& o = smtp.oauth;
    std::optional<RefreshTokenStore::Stored> kept;
    if (store_) kept = store_->load();
    QString refresh =
        kept ? kept->token : (refreshToken_.isEmpty() ? o.refreshToken : refreshToken_);
    if (refresh.isEmpty())
        throw MailError(QStringLiteral("OAuth2 yenileme anahtarı kayıtlı değil; hesabın sahibi "
                                       "bir kez \"zorirederer --oauth-login\" ile oturum açmalı."),
                        MailError::Kind::MailLogin);
    for (int read = 1;; ++read) {
        QStringList hidden = secrets;
        hidden << refresh;
        try {
            OAuthClient::Tokens t =
                client_.token(o.tokenUrl.trimmed(),
                              {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                               {QStringLiteral("refresh_token"), refresh},
                               {QStringLiteral("client_id"), o.clientId.trimmed()},
                               {QStringLiteral("client_secret"), o.clientSecret},
                               {QStringLiteral("scope"), o.scope.trimmed()}},
                              hidden);
            if (!t.refreshToken.isEmpty() && t.refreshToken != refresh) {
                // Rotated: the old one is spent. Written where every program reads it, unless
                // another program put its own rotation there first (that one is good too).
                refreshToken_ = t.refreshToken;
                if (store_ && kept) store_->replace(kept->stored, t.refreshToken);
            }
            return t;
        } catch (const MailError& e) {
            // Refused: another program may have spent this token on a rotation of its own. Its
            // new token reaches the store a moment after the provider issued it.
            if (!store_ || e.kind() != MailError::Kind::MailLogin || read >= kStoreReads ||
                !e.text().contains(QStringLiteral("invalid_grant")))
                throw;
            std::optional<RefreshTokenStore::Stored> now;
            for (int wait = 0; wait < kStoreReads; ++wait) {
                now = store_->load();
                if (now && (!kept || now->stored != kept->stored)) break;
                QThread::msleep(static_cast<unsigned long>(rotationWait_.count()));
            }
            if (!now || (kept && now->stored == kept->stored)) throw;
            kept = now;
            refresh = now->token;
        }
    }
}
