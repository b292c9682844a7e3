/*
 * Signs a person in once with OAuth2 and returns the refresh token the provider issues. run checks
 * the settings, then picks the device-code flow when a device address is set, otherwise the
 * authorization-code flow with PKCE through a small HTTP listener on the loopback address. Both
 * flows reach the provider through OAuthClient and register every secret with SecretScrubber, so
 * error texts can hide it. Both end in needRefresh, which fails when no refresh token came.
 * Instructions reach the person only through say_; second_ scales the polling waits and
 * redirectTimeout_ bounds the browser wait.
 */
#include "mail/OAuthLogin.h"

#include <sodium.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include "helpers/SecretScrubber.h"
#include "mail/MailTransport.h"
#include "mail/OAuthClient.h"

namespace {
using Kind = MailError::Kind;

// A random text of the characters RFC 7636 allows in a code verifier.
QString randomText(int length) {
    // The string has 66 usable characters; sizeof also counts the closing NUL, hence the minus one
    // below, so randombytes_uniform picks an index in 0..65 without modulo bias.
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    // libsodium must be initialised before randombytes_uniform; repeated calls are harmless
    // because an already initialised library does not return a negative value.
    if (sodium_init() < 0) throw MailError(QStringLiteral("Rastgele sayı üreteci başlatılamadı."));
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    return out;
}

// Turns a token reply into the refresh token or throws a login error; the token is remembered so
// later error texts scrub it.
QString needRefresh(const OAuthClient::Tokens& t) {
    if (t.refreshToken.isEmpty())
        throw MailError(QStringLiteral("Sağlayıcı yenileme anahtarı (refresh token) vermedi; "
                                       "kapsama offline_access (Microsoft 365) eklenmeli ya da "
                                       "uygulama çevrimdışı erişim istemeli."),
                        Kind::MailLogin);
    SecretScrubber::remember(t.refreshToken);
    return t.refreshToken;
}

// The query of the request line "GET /path?query HTTP/1.1".
QUrlQuery requestQuery(const QByteArray& request) {
    // Keeps only the request line and splits it on spaces, e.g. "GET /?code=a&state=b HTTP/1.1\r"
    // gives parts[1] "/?code=a&state=b" and the query "code=a&state=b"; trimmed drops the CR.
    const QList<QByteArray> parts = request.left(request.indexOf('\n')).trimmed().split(' ');
    // A line without a target gives an empty query, which the caller answers with 400.
    if (parts.size() < 2) return {};
    return QUrlQuery(QUrl(QString::fromLatin1(parts.at(1))).query());
}

// Writes one complete HTTP response with Content-Length and Connection: close; the text is
// HTML-escaped, and any status other than 200 is labelled Bad Request.
void answer(QTcpSocket& s, int status, const QString& text) {
    const QByteArray body = QStringLiteral(
                                "<!DOCTYPE html><html lang=\"tr\"><meta charset=\"utf-8\"><title>"
                                "ZorirEderer</title><p>%1</p></html>")
                                .arg(text.toHtmlEscaped())
                                .toUtf8();
    s.write(QByteArray("HTTP/1.1 ") + QByteArray::number(status) +
            (status == 200 ? " OK" : " Bad Request") +
            "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body);
    s.flush();
    // Waits up to two seconds so the browser receives the page before the connection is closed.
    s.waitForBytesWritten(2000);
    s.disconnectFromHost();
}
}  // namespace

OAuthLogin::OAuthLogin(const MailConfig& cfg, Say say) : cfg_(cfg), say_(std::move(say)) {}

QString OAuthLogin::run(const OAuthSettings& o) {
    // Both flows need the token address and client id, so they are checked before either flow is
    // chosen.
    if (o.tokenUrl.trimmed().isEmpty() || o.clientId.trimmed().isEmpty())
        throw MailError(QStringLiteral("OAuth2 oturumu için ayarlar sekmesinde belirteç adresi "
                                       "ve istemci kimliği girilmeli."),
                        Kind::MailLogin);
    // A device address takes precedence over an authorization address; blank addresses count as
    // unset.
    if (!o.deviceUrl.trimmed().isEmpty()) return deviceFlow(o);
    if (!o.authorizeUrl.trimmed().isEmpty()) return authorizationCodeFlow(o);
    throw MailError(QStringLiteral("OAuth2 oturumu için ayarlar sekmesinde cihaz adresi ya da "
                                   "yetkilendirme adresi girilmeli."),
                    Kind::MailLogin);
}

QString OAuthLogin::deviceFlow(const OAuthSettings& o) {
    const OAuthClient client(cfg_);
    // Passed with each request so OAuthClient can scrub the client secret from what it reports,
    // and used below for the same reason.
    const QStringList secrets{o.clientSecret};
    const OAuthClient::Reply r = client.post(o.deviceUrl.trimmed(),
                                             {{QStringLiteral("client_id"), o.clientId.trimmed()},
                                              {QStringLiteral("client_secret"), o.clientSecret},
                                              {QStringLiteral("scope"), o.scope.trimmed()}},
                                             secrets);
    const QString deviceCode = r.json.value(QStringLiteral("device_code")).toString();
    const QString userCode = r.json.value(QStringLiteral("user_code")).toString();
    // Google names it verification_url.
    QString address = r.json.value(QStringLiteral("verification_uri")).toString();
    if (address.isEmpty()) address = r.json.value(QStringLiteral("verification_url")).toString();
    // A reply without an OAuth error code (not JSON, a server error) is reported as a connection
    // error; one with a code is reported as a login refusal.
    if (r.status != 200 || deviceCode.isEmpty() || userCode.isEmpty() || address.isEmpty())
        throw MailError(
            SecretScrubber::scrub(QStringLiteral("OAuth2 cihaz kodu alınamadı: %1")
                                      .arg(OAuthClient::refusalText(r.json, r.status)),
                                  secrets),
            OAuthClient::errorCode(r.json).isEmpty() ? Kind::MailConnection : Kind::MailLogin);
    SecretScrubber::remember(deviceCode);
    // Defaults follow RFC 8628: 900 s lifetime and a 5 s interval. Example: expires_in 900 shows
    // (900+59)/60 = 15 minutes, and 901 rounds up to 16.
    const qint64 expiresIn =
        std::max<qint64>(1, r.json.value(QStringLiteral("expires_in")).toInteger(900));
    qint64 interval = std::max<qint64>(0, r.json.value(QStringLiteral("interval")).toInteger(5));

    say_(QStringLiteral("Oturum açmak için bir tarayıcıda %1 adresini açın ve şu kodu girin: %2")
             .arg(address, userCode));
    say_(QStringLiteral("Kod %1 dakika geçerli; oturum açılana kadar bekleniyor...")
             .arg((expiresIn + 59) / 60));

    // The deadline is scaled by second_ just like the interval, so a shortened second shortens
    // both.
    const QDeadlineTimer deadline(expiresIn * second_.count());
    const QStringList hidden{o.clientSecret, deviceCode};
    for (;;) {
        // Sleeps before every poll, the first included; an interval of 0 polls back to back.
        QThread::msleep(static_cast<unsigned long>(interval * second_.count()));
        const OAuthClient::Reply p =
            client.post(o.tokenUrl.trimmed(),
                        {{QStringLiteral("grant_type"),
                          QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")},
                         {QStringLiteral("device_code"), deviceCode},
                         {QStringLiteral("client_id"), o.clientId.trimmed()},
                         {QStringLiteral("client_secret"), o.clientSecret}},
                        hidden);
        const QString code = OAuthClient::errorCode(p.json);
        // Success needs both status 200 and an access token. The access token is only registered
        // for scrubbing, and the refresh token is what is returned.
        if (p.status == 200 && !p.json.value(QStringLiteral("access_token")).toString().isEmpty()) {
            OAuthClient::Tokens t;
            t.refreshToken = p.json.value(QStringLiteral("refresh_token")).toString();
            SecretScrubber::remember(p.json.value(QStringLiteral("access_token")).toString());
            return needRefresh(t);
        }
        // The deadline is checked only on a pending answer, so the wait ends at the first pending
        // reply after expiry.
        if (code == QLatin1String("authorization_pending")) {
            if (deadline.hasExpired())
                throw MailError(QStringLiteral("Kodun süresi doldu; oturum açılmadı. "
                                               "--oauth-login ile yeniden başlayın."),
                                Kind::MailLogin);
            continue;
        }
        if (code == QLatin1String("slow_down")) {
            interval += 5;  // RFC 8628 3.5
            continue;
        }
        if (code == QLatin1String("expired_token"))
            throw MailError(QStringLiteral("Kodun süresi doldu; oturum açılmadı. --oauth-login ile "
                                           "yeniden başlayın."),
                            Kind::MailLogin);
        if (code == QLatin1String("access_denied"))
            throw MailError(QStringLiteral("Oturum açma isteği reddedildi."), Kind::MailLogin);
        // Any other answer ends the flow; as above, an answer without an error code counts as a
        // connection error.
        throw MailError(
            SecretScrubber::scrub(QStringLiteral("OAuth2 sağlayıcısı oturumu açmadı: %1")
                                      .arg(OAuthClient::refusalText(p.json, p.status)),
                                  hidden),
            code.isEmpty() ? Kind::MailConnection : Kind::MailLogin);
    }
}

QString OAuthLogin::authorizationCodeFlow(const OAuthSettings& o) {
    // The loopback redirect of RFC 8252: a free port on this computer's own address only.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        throw MailError(
            QStringLiteral("Yerel yönlendirme adresi açılamadı: %1").arg(server.errorString()),
            Kind::MailConnection);
    const QString redirect = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    // 64 characters lie within the 43 to 128 that RFC 7636 allows for a verifier; the state only
    // has to be unguessable.
    const QString verifier = randomText(64);
    const QString state = randomText(32);
    // S256 challenge: the SHA-256 of the verifier in unpadded base64url, 43 characters.
    const QByteArray challenge =
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);

    QUrl address(o.authorizeUrl.trimmed());
    // Items already present in the authorize address are kept and the new ones are appended.
    QUrlQuery q(address.query());
    q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    // Values are percent-encoded by hand because the query is set FullyEncoded in strict mode;
    // state and challenge come from unreserved characters and need no encoding.
    q.addQueryItem(QStringLiteral("client_id"),
                   QString::fromLatin1(QUrl::toPercentEncoding(o.clientId.trimmed())));
    q.addQueryItem(QStringLiteral("redirect_uri"),
                   QString::fromLatin1(QUrl::toPercentEncoding(redirect)));
    q.addQueryItem(QStringLiteral("scope"),
                   QString::fromLatin1(QUrl::toPercentEncoding(o.scope.trimmed())));
    q.addQueryItem(QStringLiteral("state"), state);
    q.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    q.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    // Google gives a refresh token only when asked for offline access.
    q.addQueryItem(QStringLiteral("access_type"), QStringLiteral("offline"));
    q.addQueryItem(QStringLiteral("prompt"), QStringLiteral("consent"));
    address.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);

    say_(QStringLiteral("Oturum açmak için bu bilgisayarda bir tarayıcıda şu adresi açın:"));
    say_(address.toString(QUrl::FullyEncoded));
    say_(QStringLiteral("Oturum açıldıktan sonra tarayıcı %1 adresine döner; bekleniyor...")
             .arg(redirect));

    // One deadline covers every connection, stray ones included, so repeated bad requests cannot
    // extend the wait.
    const QDeadlineTimer deadline(redirectTimeout_);
    QString code;
    while (code.isEmpty()) {
        // waitForNewConnection gets the remaining time, at least 1 ms, because a wait time of 0
        // would only poll.
        if (deadline.hasExpired() || !server.waitForNewConnection(static_cast<int>(
                                         std::max<qint64>(1, deadline.remainingTime()))))
            throw MailError(QStringLiteral("Tarayıcı yönlendirme adresine dönmedi; oturum "
                                           "açılmadı. --oauth-login ile yeniden başlayın."),
                            Kind::MailLogin);
        // The unique_ptr owns each accepted socket and deletes it at the end of the iteration.
        std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
        QByteArray request;
        // Reads until the end of the headers, 16 KiB, or 5 s of silence; whatever arrived is
        // parsed even if incomplete.
        while (!request.contains("\r\n\r\n") && request.size() < 16384 && s->waitForReadyRead(5000))
            request += s->readAll();
        const QUrlQuery got = requestQuery(request);
        // The state is compared decoded, the same form in which it was generated.
        const bool ours = got.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state;
        if (!got.hasQueryItem(QStringLiteral("code")) &&
            !got.hasQueryItem(QStringLiteral("error"))) {
            answer(*s, 400, QStringLiteral("Bu adres yalnızca oturum açma dönüşü içindir."));
            continue;  // a browser asking for its icon, or anything else
        }
        if (!ours) {
            // Not the answer to this program's request: a page that sent the browser here.
            answer(*s, 400, QStringLiteral("Geçersiz istek: durum (state) değeri tutmuyor."));
            say_(QStringLiteral("UYARI: Durum (state) değeri tutmayan bir dönüş reddedildi."));
            continue;
        }
        const QString error = got.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
        // A provider error carrying the right state is final; the browser is told and the flow
        // throws.
        if (!error.isEmpty()) {
            answer(*s, 400, QStringLiteral("Oturum açılmadı: %1").arg(error));
            throw MailError(QStringLiteral("Oturum açılmadı: %1 %2")
                                .arg(error, got.queryItemValue(QStringLiteral("error_description"),
                                                               QUrl::FullyDecoded))
                                .trimmed(),
                            Kind::MailLogin);
        }
        // An empty code value leaves code empty, so the loop keeps waiting after this answer.
        code = got.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        answer(*s, 200, QStringLiteral("Oturum açıldı; bu pencereyi kapatabilirsiniz."));
    }
    // From here on, error texts hide the authorization code.
    SecretScrubber::remember(code);
    const OAuthClient client(cfg_);
    // The exchange must repeat the exact redirect and send the verifier; the code and the verifier
    // are hidden along with the client secret.
    return needRefresh(
        client.token(o.tokenUrl.trimmed(),
                     {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                      {QStringLiteral("code"), code},
                      {QStringLiteral("redirect_uri"), redirect},
                      {QStringLiteral("client_id"), o.clientId.trimmed()},
                      {QStringLiteral("client_secret"), o.clientSecret},
                      {QStringLiteral("code_verifier"), verifier}},
                     {o.clientSecret, code, verifier}));
}
