/*
 * Posts URL-encoded forms to an OAuth2 provider through libcurl and reads the JSON object it
 * answers. post() checks the address, encodes the form, runs one blocking request with the
 * configured waits, and returns the status and the JSON. token() calls post() and takes the tokens
 * from a 200 reply. Every other reply becomes a MailError whose kind depends on the provider's
 * error code and the HTTP status. Every error text goes through SecretScrubber with the caller's
 * secrets, and tokens received are remembered there for later texts.
 */
#include "mail/OAuthClient.h"

#include <curl/curl.h>

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>
#include <memory>
#include <mutex>

#include "helpers/SecretScrubber.h"
#include "mail/MailTransport.h"

namespace {

void curlReady() {
    static std::once_flag once;
    // curl_global_init must run once before any handle is made, and call_once keeps concurrent
    // first calls from racing.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<QByteArray*>(user);
    // A token reply is small; a provider that sends megabytes is not one.
    if (body->size() > 1024 * 1024) return 0;
    body->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

struct CurlFree {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

QString hostOf(const QString& url) {
    const QUrl u(url);
    // A text in which QUrl finds no host is used whole.
    return u.host().isEmpty() ? url : u.host();
}

// Refusals that no retry mends: the client, the grant or the scope are wrong.
bool loginRefusal(const QString& code) {
    static const QStringList codes{
        QStringLiteral("invalid_client"),        QStringLiteral("invalid_grant"),
        QStringLiteral("unauthorized_client"),   QStringLiteral("invalid_scope"),
        QStringLiteral("access_denied"),         QStringLiteral("invalid_request"),
        QStringLiteral("unsupported_grant_type")};
    return codes.contains(code);
}

}  // namespace

OAuthClient::OAuthClient(const MailConfig& cfg) : cfg_(cfg) {}

QString OAuthClient::errorCode(const QJsonObject& json) {
    return json.value(QStringLiteral("error")).toString().trimmed();
}

QString OAuthClient::refusalText(const QJsonObject& json, long status) {
    const QString code = errorCode(json);
    QString description = json.value(QStringLiteral("error_description")).toString().simplified();
    // With no error code, only the status is reported, as in HTTP 400; a description longer than
    // 300 characters is cut and ends in an ellipsis.
    if (code.isEmpty()) return QStringLiteral("HTTP %1, hata kodu bildirilmedi").arg(status);
    if (description.size() > 300) description = description.left(300) + QStringLiteral("…");
    return description.isEmpty() ? code : code + QStringLiteral(": ") + description;
}

OAuthClient::Reply OAuthClient::post(const QString& url, const Form& form,
                                     const QStringList& secrets) const {
    curlReady();
    const QString host = hostOf(url);
    using Kind = MailError::Kind;
    const QUrl parsed(url, QUrl::StrictMode);
    // The client secret and the tokens travel in these requests: only over TLS, except to this
    // computer itself.
    const bool loopback =
        parsed.host() == QLatin1String("127.0.0.1") || parsed.host() == QLatin1String("::1") ||
        parsed.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    if (url.trimmed().isEmpty() || !parsed.isValid() ||
        !(parsed.scheme() == QLatin1String("https") ||
          (parsed.scheme() == QLatin1String("http") && loopback)))
        throw MailError(QStringLiteral("OAuth2 adresi geçersiz: \"%1\"; ayarlar sekmesinde "
                                       "https:// ile başlayan adresi girin.")
                            .arg(SecretScrubber::scrub(url, secrets)),
                        Kind::MailLogin, false, host);

    QUrlQuery query;
    // Empty values are left out of the form. Each value is percent-encoded first because QUrlQuery
    // leaves characters such as + as they are, and a + in a form body reads as a blank.
    for (const auto& [key, value] : form)
        if (!value.isEmpty())
            query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    const QByteArray body = query.query(QUrl::FullyEncoded).toLatin1();

    std::unique_ptr<CURL, CurlFree> h(curl_easy_init());
    if (!h) throw MailError(QStringLiteral("HTTP bağlantısı hazırlanamadı."), Kind::MailConnection, true);
    std::unique_ptr<curl_slist, ListFree> headers(
        curl_slist_append(nullptr, "Accept: application/json"));
    QByteArray reply;
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray u = parsed.toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray ca = cfg_.caFile.toLocal8Bit();
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // NOSIGNAL keeps libcurl's timeouts from relying on signals, which matters when other threads
    // run.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(cfg_.connectTimeout));
    // The whole request may take the connect wait plus the reply wait: with 10 and 30 seconds, at
    // most 40.
    curl_easy_setopt(c, CURLOPT_TIMEOUT,
                     static_cast<long>(cfg_.connectTimeout + cfg_.replyTimeout));
    // The provider's certificate is always checked: the token is the account's login.
    if (!cfg_.caFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());

    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) {
        // libcurl's own message in the error buffer is preferred to the generic text for the
        // result code.
        const QString why =
            *error ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(result));
        throw MailError(
            SecretScrubber::scrub(
                QStringLiteral("OAuth2 sağlayıcısına (%1) ulaşılamadı: %2").arg(host, why),
                secrets),
            Kind::MailConnection, true, host);
    }
    Reply r;
    // The status stays 0 when no HTTP status was received.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    if (doc.isObject()) r.json = doc.object();
    return r;
}

OAuthClient::Tokens OAuthClient::token(const QString& url, const Form& form,
                                       const QStringList& secrets) const {
    const Reply r = post(url, form, secrets);
    const QString host = hostOf(url);
    using Kind = MailError::Kind;
    const QString access = r.json.value(QStringLiteral("access_token")).toString();
    if (r.status == 200 && !access.isEmpty()) {
        Tokens t;
        t.accessToken = access;
        const QJsonValue expires = r.json.value(QStringLiteral("expires_in"));
        // Some providers send the number as text.
        t.expiresIn = expires.isString() ? expires.toString().toLongLong() : expires.toInteger();
        t.refreshToken = r.json.value(QStringLiteral("refresh_token")).toString();
        SecretScrubber::remember(t.accessToken);
        SecretScrubber::remember(t.refreshToken);
        return t;
    }
    // An access token found in a refused reply is hidden from the text as well.
    QStringList hidden = secrets;
    hidden << access;
    const QString code = errorCode(r.json);
    const QString text =
        SecretScrubber::scrub(QStringLiteral("OAuth2 sağlayıcısı (%1) erişim belirteci vermedi: %2")
                                  .arg(host, refusalText(r.json, r.status)),
                              hidden);
    if (loginRefusal(code)) throw MailError(text, Kind::MailLogin, false, host);
    // A server error or an answer that is no token reply: the provider may be back later.
    throw MailError(text, Kind::MailConnection, r.status >= 500 || r.status == 429 || r.status == 0, host);
}
