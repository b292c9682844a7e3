#include "mail/SmtpTransport.h"

#include <curl/curl.h>

#include <QHostInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "helpers/SecretScrubber.h"
#include "mail/AddressList.h"
#include "mail/MessageComposer.h"
#include "os/Platform.h"

namespace {

void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one exchange has seen, gathered through libcurl's debug callback. Only command verbs
// are kept: the lines that answer an AUTH challenge carry the user name and password.
struct SmtpExchange {
    QByteArray payload;
    qsizetype offset = 0;

    QByteArray lastCommand;     // EHLO, HELO, STARTTLS, AUTH, MAIL, RCPT, DATA, QUIT ...
    QByteArray lastError;      // a 4xx or 5xx reply to the last command, before QUIT
    bool quitting = false;  // QUIT sent: later replies say nothing about the mail
    bool authOffered = false;
    bool loginOffered = false;
    bool mailStarted = false;   // MAIL FROM sent: the session stood, what fails now is this mail
    bool mailAccepted = false;     // MAIL FROM answered 2xx: from here on a failure is this mail's
    bool timedOut = false;    // libcurl gave up waiting for the server
    bool newConnection = false;  // this exchange opened its own connection (not a kept one)
    // Asked before the end of the message is given to libcurl: the dot after it hands the mail
    // over. Null: always handed over.
    const std::function<bool()>* mayHandOver = nullptr;
    bool handOverAsked = false;
    bool withdrawn = false;  // withdrawn there: the connection closes without the dot
    // The replies to this exchange's RCPT TO commands, in the order of the list given to libcurl
    // (it sends one and waits for its reply before the next), a reply of several lines joined.
    QList<QByteArray> rcptReplies;
    bool rcptReplyComplete = true;  // the last reply's final line has come
    // The list has an address whose local part is not ASCII: it may go only over SMTPUTF8.
    bool needsUtf8 = false;
    bool utf8Missing = false;  // withdrawn before the message: the server does not offer SMTPUTF8
    // Belong to the connection, which may outlive one exchange.
    curl_socket_t sock = CURL_SOCKET_BAD;
    bool smtputf8 = false;  // its EHLO reply listed SMTPUTF8

    // Ready for the next exchange; what is known of a kept connection stays.
    void startSend(const QByteArray& message, const std::function<bool()>* handOverCheck) {
        const curl_socket_t s = sock;
        const bool u = smtputf8;
        *this = SmtpExchange();
        sock = s;
        smtputf8 = u;
        payload = message;
        mayHandOver = handOverCheck && *handOverCheck ? handOverCheck : nullptr;
    }
};

// A local part beyond ASCII (RFC 6531) can be given to a server only over its SMTPUTF8
// extension; a domain beyond ASCII is sent in its ASCII (IDNA) form by libcurl.
bool nonAsciiLocalPart(const QString& address) {
    const QStringView localPart =
        QStringView(address).left(std::max<qsizetype>(0, address.lastIndexOf(u'@')));
    return std::any_of(localPart.begin(), localPart.end(), [](QChar c) { return c.unicode() >= 0x80; });
}

const QString kNoUtf8Reason = QStringLiteral(
    "SMTP sunucusu SMTPUTF8 desteği sunmuyor; ASCII dışı harfli (ör. Türkçe harfli) bu adrese "
    "gönderilemez");

bool knownCommand(const QByteArray& verb) {
    static const QList<QByteArray> commands{"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL",
                                            "RCPT", "DATA", "QUIT",     "RSET", "NOOP"};
    return commands.contains(verb);
}

void sawCommand(SmtpExchange& o, const QByteArray& line) {
    // "DATA" and "QUIT" come without an argument: the verb is then the whole line.
    const qsizetype space = line.indexOf(' ');
    const QByteArray verb = (space < 0 ? line : line.left(space)).trimmed().toUpper();
    if (!knownCommand(verb)) return;  // an AUTH answer: keep nothing of it
    if (verb == "QUIT") {
        // What failed is what came before the goodbye.
        o.quitting = true;
        return;
    }
    o.lastCommand = verb;
    if (verb == "MAIL") o.mailStarted = true;
    if (verb == "RCPT") {
        o.rcptReplies.append(QByteArray());
        o.rcptReplyComplete = false;
    }
    o.lastError.clear();  // a refused EHLO says nothing about a later failure
    if (verb == "EHLO" || verb == "HELO") {
        o.authOffered = false;
        o.loginOffered = false;
        o.smtputf8 = false;
    }
}

void sawReply(SmtpExchange& o, const QByteArray& line) {
    if (o.quitting || line.isEmpty()) return;
    if (line.size() >= 3 && (line[0] == '4' || line[0] == '5')) o.lastError = line;
    if (o.lastCommand == "MAIL" && line.startsWith('2')) o.mailAccepted = true;
    if (o.lastCommand == "RCPT" && !o.rcptReplyComplete && !o.rcptReplies.isEmpty()) {
        QByteArray& reply = o.rcptReplies.last();
        if (!reply.isEmpty()) reply += ' ';
        reply += line;
        // "250-..." goes on, "250 ..." (or a bare code) ends the reply.
        o.rcptReplyComplete = line.size() <= 3 || line[3] != '-';
    }
    // A capability line of the EHLO reply: "250-AUTH LOGIN PLAIN" or the old "250-AUTH=LOGIN".
    // Only EHLO replies carry it: the other replies of a mail are not matched at all.
    if (o.lastCommand != "EHLO") return;
    static const QRegularExpression auth(QStringLiteral("^250[- ]AUTH[ =](.*)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = auth.match(QString::fromLatin1(line));
    if (m.hasMatch()) {
        o.authOffered = true;
        const QStringList mechanisms =
            m.captured(1).split(QRegularExpression(QStringLiteral("[ =]")), Qt::SkipEmptyParts);
        for (const QString& mechanism : mechanisms)
            if (mechanism.compare(QStringLiteral("LOGIN"), Qt::CaseInsensitive) == 0)
                o.loginOffered = true;
    }
    static const QRegularExpression utf8(QStringLiteral("^250[- ]SMTPUTF8\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (utf8.match(QString::fromLatin1(line)).hasMatch()) o.smtputf8 = true;
}

// libcurl reports a time-out as a text line ("server response timeout", "Connection timed out
// after ...") before it closes the connection. A connection whose server went silent is cut at
// that moment: otherwise libcurl says QUIT to the silent server and waits the whole reply time
// once more for its goodbye.
void sawTimeout(SmtpExchange& o, const QByteArray& text) {
    const QByteArray k = text.toLower();
    if (!k.contains("timeout") && !k.contains("timed out")) return;
    o.timedOut = true;
    if (o.sock != CURL_SOCKET_BAD) Os::shutdownSocket(static_cast<std::intptr_t>(o.sock));
}

int onSocketOpened(void* userData, curl_socket_t sock, curlsocktype) {
    auto& o = *static_cast<SmtpExchange*>(userData);
    o.sock = sock;
    o.newConnection = true;
    o.smtputf8 = false;  // a new connection: its own EHLO will say
    return CURL_SOCKOPT_OK;
}

int onDebug(CURL*, curl_infotype kind, char* data, size_t size, void* userData) {
    auto& o = *static_cast<SmtpExchange*>(userData);
    if (kind == CURLINFO_TEXT) {
        sawTimeout(o, QByteArray(data, static_cast<qsizetype>(size)));
        return 0;
    }
    if (kind != CURLINFO_HEADER_OUT && kind != CURLINFO_HEADER_IN) return 0;
    const QByteArray chunk(data, static_cast<qsizetype>(size));
    for (const QByteArray& line : chunk.split('\n')) {
        const QByteArray s = line.trimmed();
        if (s.isEmpty()) continue;
        if (kind == CURLINFO_HEADER_OUT)
            sawCommand(o, s);
        else
            sawReply(o, s);
    }
    return 0;
}

size_t readPayload(char* buffer, size_t size, size_t nitems, void* userData) {
    auto& o = *static_cast<SmtpExchange*>(userData);
    if (o.offset == 0 && o.needsUtf8 && !o.smtputf8) {
        // Before the first byte of the message: a server that did not offer SMTPUTF8 has been
        // given an address it cannot take as it stands. Nothing is handed over; the mail goes
        // again without that address.
        o.utf8Missing = true;
        return CURL_READFUNC_ABORT;
    }
    const qsizetype remaining = o.payload.size() - o.offset;
    if (remaining == 0 && o.mayHandOver && !o.handOverAsked) {
        // Every byte of the message is with the server; only the end of DATA is still to come.
        o.handOverAsked = true;
        if (!(*o.mayHandOver)()) {
            o.withdrawn = true;
            return CURL_READFUNC_ABORT;
        }
    }
    const qsizetype n = std::min<qsizetype>(remaining, static_cast<qsizetype>(size * nitems));
    if (n > 0) std::memcpy(buffer, o.payload.constData() + o.offset, static_cast<size_t>(n));
    o.offset += n;
    return static_cast<size_t>(n);
}

struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The failure of a mail that no recipient accepted. One recipient: the server's reply, which
// names the address; several: each with its reason. Temporary when any of them may take mail
// later.
MailError noRecipientAccepted(const QList<RefusedRecipient>& refused,
                                 const QString& serverName, const QString& password) {
    QString text;
    bool temporary = false;
    for (const RefusedRecipient& r : refused) temporary = temporary || r.temporary;
    // The server's own reply stands alone, as for any refusal; the program's names the address.
    if (refused.size() == 1 && refused[0].reason == kNoUtf8Reason)
        text = QStringLiteral("Alıcı reddedildi: ") + refusedText(refused[0]);
    else if (refused.size() == 1)
        text = QStringLiteral("Alıcı reddedildi: ") + refused[0].reason;
    else {
        QStringList parts;
        for (const RefusedRecipient& r : refused) parts << refusedText(r);
        text = QStringLiteral("Alıcıların hiçbiri kabul edilmedi: ") +
                parts.join(QStringLiteral("; "));
    }
    return MailError(SecretScrubber::scrub(text, {password}), MailError::Kind::RecipientRefused, temporary,
                     serverName);
}

// The operator's reading of a failed exchange: what went wrong, then the server's own words
// where it said any, else libcurl's; and what kind of failure it was. `refused` are the
// recipients refused so far, `password` the password no text may repeat.
MailError error(CURLcode code, const SmtpExchange& o, const char* errorBuffer, const QString& serverName,
               const QList<RefusedRecipient>& refused, const QString& password) {
    using Kind = MailError::Kind;
    const QString curlText =
        *errorBuffer ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
    const QString serverReply = o.lastError.isEmpty() ? curlText : QString::fromUtf8(o.lastError);
    // A 4xx reply asks to try again later; a 5xx reply will not change by itself.
    const bool temporary = o.lastError.isEmpty() || o.lastError.startsWith('4');
    // A server may quote what it was sent, the login included: no secret goes further.
    auto e = [&](const QString& text, Kind kind, bool g) {
        return MailError(SecretScrubber::scrub(text, {password}), kind, g, serverName);
    };

    switch (code) {
        case CURLE_LOGIN_DENIED:
            return e(QStringLiteral("Kimlik doğrulama reddedildi: %1").arg(serverReply),
                     Kind::MailLogin, temporary && !o.lastError.isEmpty());
        case CURLE_COULDNT_RESOLVE_HOST:
            return e(QStringLiteral("SMTP sunucusu bulunamadı: %1").arg(curlText), Kind::MailConnection,
                     true);
        case CURLE_COULDNT_CONNECT:
            return e(QStringLiteral("SMTP sunucusuna bağlanılamadı: %1").arg(curlText),
                     Kind::MailConnection, true);
        case CURLE_OPERATION_TIMEDOUT:
            // A server that stops answering is down for this check, wherever it stopped.
            return e(QStringLiteral("SMTP sunucusu zamanında yanıt vermedi: %1").arg(curlText),
                     Kind::MailConnection, true);
        case CURLE_PEER_FAILED_VERIFICATION:
            // The line names the settings that mend it, since the operator has no other way
            // to learn them.
            return e(QStringLiteral("SMTP sunucusunun sertifikası doğrulanamadı: %1. Ayar "
                                    "dosyasının [mail] bölümünde: sunucunun sertifika yetkilisi "
                                    "için ca_file, iç ağdaki bir aktarıcı için tls_verify=false "
                                    "ya da şifresiz SMTP için tls=off")
                         .arg(curlText),
                     Kind::MailConnection, false);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
            return e(
                QStringLiteral("SMTP sunucusuyla şifreli bağlantı kurulamadı: %1").arg(curlText),
                Kind::MailConnection, false);
        case CURLE_USE_SSL_FAILED:
            return e(QStringLiteral("SMTP sunucusu şifreli bağlantı (STARTTLS) sunmuyor; ayar "
                                    "dosyasındaki tls=required nedeniyle giriş yapılmadı: %1")
                         .arg(curlText),
                     Kind::MailConnection, false);
        default:
            break;
    }
    if (!o.lastError.isEmpty()) {
        // Every recipient was refused: a mail that went to some of them does not fail.
        if (o.lastCommand == "RCPT" && !refused.isEmpty())
            return noRecipientAccepted(refused, serverName, password);
        if (o.lastCommand == "RCPT")
            return e(QStringLiteral("Alıcı reddedildi: %1").arg(serverReply), Kind::RecipientRefused,
                     temporary);
        if (o.lastCommand == "MAIL")
            return e(QStringLiteral("Gönderen adresi reddedildi: %1").arg(serverReply),
                     Kind::MessageRefused, temporary);
        if (o.lastCommand == "DATA")
            return e(QStringLiteral("Mesaj reddedildi: %1").arg(serverReply), Kind::MessageRefused,
                     temporary);
        if (o.lastCommand == "AUTH")
            return e(QStringLiteral("Kimlik doğrulama reddedildi: %1").arg(serverReply),
                     Kind::MailLogin, temporary);
        if (o.lastCommand.isEmpty() || o.lastCommand == "EHLO" || o.lastCommand == "HELO" ||
            o.lastCommand == "STARTTLS")
            return e(QStringLiteral("SMTP sunucusu bağlantıyı reddetti: %1").arg(serverReply),
                     Kind::MailConnection, temporary);
        return e(QStringLiteral("SMTP sunucusu hata bildirdi: %1").arg(serverReply),
                 o.mailStarted ? Kind::MessageRefused : Kind::MailConnection, temporary);
    }
    // No reply to go by: before MAIL FROM the session never stood; after it, the connection
    // went during this mail, which may be the mail's own doing, so it fails alone.
    const Kind kind = o.mailStarted ? Kind::MessageRefused : Kind::MailConnection;
    switch (code) {
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
            return e(QStringLiteral("SMTP bağlantısı koptu: %1").arg(curlText), kind, true);
        default:
            return e(QStringLiteral("ePosta gönderilemedi: %1").arg(curlText), kind, true);
    }
}

QByteArray serverUrl(const SmtpSettings& smtp, const QString& heloName, bool tlsOff) {
    const QString host = smtp.host.trimmed();
    // Settings every mail of the check shares: each would fail the same way.
    using Kind = MailError::Kind;
    if (host.isEmpty()) throw MailError(QStringLiteral("SMTP sunucu adı boş."), Kind::MailConnection);
    if (smtp.port < 1 || smtp.port > 65535)
        throw MailError(QStringLiteral("Geçersiz SMTP port numarası: %1").arg(smtp.port),
                        Kind::MailConnection);

    QUrl url;
    // With tls=off no port gets special treatment: 465 too is spoken to in plain text.
    url.setScheme(smtp.port == 465 && !tlsOff ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    // Strict mode: a host text with "/", "@" or "?" is refused, not read as another URL part.
    url.setHost(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw MailError(QStringLiteral("Geçersiz SMTP sunucu adı: %1").arg(host), Kind::MailConnection);
    url.setPort(smtp.port);
    // The path is the name the client gives in EHLO.
    return url.toString(QUrl::FullyEncoded).toLatin1() + '/' + QUrl::toPercentEncoding(heloName);
}

}  // namespace

// One libcurl handle and the connection it keeps between exchanges, with what the exchanges on
// it have seen. The handle is cleaned up (QUIT said, connection closed) while the record its
// callbacks write into still exists.
struct SmtpTransport::CurlHandle {
    CURL* h = nullptr;
    SmtpExchange exchange;
    char error[CURL_ERROR_SIZE] = {};

    CurlHandle() : h(curl_easy_init()) {}
    ~CurlHandle() {
        if (h) curl_easy_cleanup(h);
    }
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
};

namespace {

class SendAttempt {
public:
    SendAttempt(const MailConfig& cfg, const SmtpSettings& smtp, QByteArray url, QByteArray from,
             const QStringList& recipients, const QByteArray& message,
             const std::function<bool()>& mayHandOver)
        : cfg_(cfg),
          smtp_(smtp),
          url_(std::move(url)),
          from_(std::move(from)),
          message_(message),
          mayHandOver_(mayHandOver) {
        for (const QString& a : recipients) {
            rcpt_.append('<' + a.toUtf8() + '>');
            needsUtf8_ = needsUtf8_ || nonAsciiLocalPart(a);
        }
    }

    // One exchange on b's handle: over the connection it keeps from the previous exchange when
    // there is one and the server still holds it, else over a new one. With withLogin false no
    // AUTH is tried even when a user name is set. With tut false the connection is closed at
    // the end of the exchange.
    // The OAuth2 access token the login gives instead of the password (smtp.oauth enabled).
    void setBearer(const QByteArray& token) { bearer_ = token; }

    CURLcode run(SmtpTransport::CurlHandle& b, bool withLogin, bool keepOpen) {
        if (!b.h) throw MailError(QStringLiteral("SMTP bağlantısı hazırlanamadı."));
        b.exchange.startSend(message_, &mayHandOver_);
        b.exchange.needsUtf8 = needsUtf8_;
        b.error[0] = '\0';
        std::unique_ptr<curl_slist, SlistFree> rcptList;
        for (const QByteArray& r : rcpt_) {
            curl_slist* appended = curl_slist_append(rcptList.get(), r.constData());
            if (!appended) throw MailError(QStringLiteral("SMTP bağlantısı hazırlanamadı."));
            rcptList.release();
            rcptList.reset(appended);
        }
        const QByteArray user = smtp_.username.toUtf8();
        const QByteArray pass = smtp_.password.toUtf8();
        const QByteArray ca = cfg_.caFile.toLocal8Bit();
        CURL* h = b.h;

        curl_easy_setopt(h, CURLOPT_URL, url_.constData());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, keepOpen ? 0L : 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, b.error);
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);  // feeds the debug callback, prints nothing
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onDebug);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, &b.exchange);
        curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, onSocketOpened);
        curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &b.exchange);

        // "required": no STARTTLS, no login and no mail; "off": plain SMTP, STARTTLS never
        // asked for; otherwise plain text when the server offers no TLS at all.
        curl_easy_setopt(h, CURLOPT_USE_SSL,
                         static_cast<long>(cfg_.tlsOff       ? CURLUSESSL_NONE
                                           : cfg_.tlsRequired ? CURLUSESSL_ALL
                                                             : CURLUSESSL_TRY));
        const long verifyPeer = cfg_.tlsVerify ? 1L : 0L;
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, verifyPeer);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, cfg_.tlsVerify ? 2L : 0L);
        // The CA file takes the place of the default bundle file; the system's certificate
        // folder stays in use beside it.
        if (!cfg_.caFile.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());

        // A silent or stalled server must not hold a check for ever.
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(cfg_.connectTimeout));
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(cfg_.replyTimeout));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(cfg_.replyTimeout));

        if (withLogin && !user.isEmpty() && smtp_.oauth.enabled()) {
            // XOAUTH2, or OAUTHBEARER where the server offers that: libcurl picks by the
            // server's list; never a password mechanism with an empty password.
            curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(h, CURLOPT_PASSWORD, nullptr);
            curl_easy_setopt(h, CURLOPT_XOAUTH2_BEARER, bearer_.constData());
            curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=OAUTHBEARER;AUTH=XOAUTH2");
        } else if (withLogin && !user.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_XOAUTH2_BEARER, nullptr);
            curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(h, CURLOPT_PASSWORD, pass.constData());
            curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
        } else {
            curl_easy_setopt(h, CURLOPT_USERNAME, nullptr);
            curl_easy_setopt(h, CURLOPT_PASSWORD, nullptr);
            curl_easy_setopt(h, CURLOPT_XOAUTH2_BEARER, nullptr);
            curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, nullptr);
        }

        curl_easy_setopt(h, CURLOPT_MAIL_FROM, from_.constData());
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcptList.get());
        // A refused recipient does not stop the mail: it goes to every address the server
        // accepts, and fails only when none is accepted. (Spelt with three Ls before 8.2.0.)
#if LIBCURL_VERSION_NUM >= 0x080200
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLOWFAILS, 1L);
#else
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
#endif
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, readPayload);
        curl_easy_setopt(h, CURLOPT_READDATA, &b.exchange);

        const CURLcode code = curl_easy_perform(h);
        // The list and the texts above go with this call; the handle may live on.
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT, nullptr);
        curl_easy_setopt(h, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(h, CURLOPT_PASSWORD, nullptr);
        curl_easy_setopt(h, CURLOPT_XOAUTH2_BEARER, nullptr);
        curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
        return code;
    }

private:
    const MailConfig& cfg_;
    const SmtpSettings& smtp_;
    QByteArray url_;
    QByteArray from_;
    QByteArray message_;
    const std::function<bool()>& mayHandOver_;
    QList<QByteArray> rcpt_;
    bool needsUtf8_ = false;
    QByteArray bearer_;
};

}  // namespace

SmtpTransport::SmtpTransport(MailConfig cfg) : cfg_(std::move(cfg)), tokens_(cfg_) {}

void SmtpTransport::setRefreshTokenStore(std::shared_ptr<RefreshTokenStore> store) {
    tokens_.setStore(std::move(store));
}

SmtpTransport::~SmtpTransport() = default;

void SmtpTransport::openSession() {
    ++sessionDepth_;
}

bool SmtpTransport::sendsOnAnyThread() const {
    return true;
}

void SmtpTransport::closeSession() {
    if (sessionDepth_ > 0 && --sessionDepth_ == 0) dropHandle();
}

void SmtpTransport::dropHandle() {
    handle_.reset();
    noLogin_ = false;
}

DeliveryResult SmtpTransport::send(const SmtpSettings& smtp, const OutgoingMail& mail) {
    initCurl();
    // Everything that can fail without the server fails before a connection is made.
    QStringList recipients = AddressList::envelopeAddresses(mail.to);
    const QByteArray message = MessageComposer::content(mail);
    // This machine's name, asked once per session: a run of mails says the same name.
    if (heloName_.isEmpty() || sessionDepth_ == 0) {
        heloName_ = QHostInfo::localHostName();
        if (heloName_.isEmpty()) heloName_ = QStringLiteral("localhost");
    }
    const QByteArray url = serverUrl(smtp, heloName_, cfg_.tlsOff);
    const QByteArray from = '<' + MessageComposer::singleLine(mail.from).trimmed().toUtf8() + '>';
    const QString serverName = QStringLiteral("%1:%2").arg(smtp.host.trimmed()).arg(smtp.port);

    // Settings read again for every mail may have changed since the kept connection was made:
    // it then belongs to another server or account and is closed.
    const QByteArray key =
        url + '\n' + smtp.username.toUtf8() + '\n' +
        (smtp.oauth.enabled() ? QByteArray("\x01oauth2") : smtp.password.toUtf8());
    if (key != handleKey_) {
        dropHandle();
        handleKey_ = key;
        noUtf8_ = false;
    }
    const bool keepOpen = sessionDepth_ > 0;

    // Addresses this server cannot take as they stand, refused here; the rest still get the mail.
    QList<RefusedRecipient> refusedByUs;
    auto dropNonAsciiRecipients = [&] {
        for (qsizetype i = recipients.size() - 1; i >= 0; --i) {
            if (!nonAsciiLocalPart(recipients[i])) continue;
            refusedByUs.prepend({recipients[i], kNoUtf8Reason, false});
            recipients.removeAt(i);
        }
        if (recipients.isEmpty())
            throw noRecipientAccepted(refusedByUs, serverName, smtp.password);
    };
    if (noUtf8_) dropNonAsciiRecipients();

    // An OAuth2 login logs in with an access token, the same one for every mail while it lasts.
    const bool oauth = smtp.oauth.enabled() && !smtp.username.isEmpty();
    QString bearer;
    if (oauth) bearer = tokens_.accessToken(smtp);

    auto runOnce = [&](SendAttempt& attempt) {
        if (!handle_) handle_ = std::make_unique<CurlHandle>();
        CURLcode code = attempt.run(*handle_, !noLogin_, keepOpen);
        // A server that offers AUTH but not LOGIN gets the mail without authentication. libcurl
        // stops such an exchange before MAIL FROM, so nothing has gone out yet. The rest of
        // the session goes the same way.
        const SmtpExchange& o = handle_->exchange;
        if (code == CURLE_LOGIN_DENIED && o.authOffered && !o.loginOffered && !oauth) {
            handle_ = std::make_unique<CurlHandle>();
            noLogin_ = true;
            code = attempt.run(*handle_, false, keepOpen);
        }
        return code;
    };
    auto sendWithRetry = [&] {
        SendAttempt attempt(cfg_, smtp, url, from, recipients, message, mail.mayHandOver);
        attempt.setBearer(bearer.toUtf8());
        CURLcode code = runOnce(attempt);
        // A kept connection that the server has closed meanwhile (idle too long, or enough
        // mails for one session) fails before its MAIL FROM is taken: nothing of this mail has
        // gone out, so it goes once more over a new connection.
        if (code != CURLE_OK && !handle_->exchange.newConnection && !handle_->exchange.mailAccepted) {
            handle_.reset();
            code = runOnce(attempt);
        }
        return code;
    };

    CURLcode code = sendWithRetry();
    if (oauth && code == CURLE_LOGIN_DENIED && handle_->exchange.lastCommand == "AUTH") {
        // A token the server refuses may have been revoked or have run out early: one fresh
        // token and one more try before it counts as a refused login.
        dropHandle();
        bearer = tokens_.renew(smtp, bearer);
        code = sendWithRetry();
    }
    if (code != CURLE_OK && handle_->exchange.utf8Missing) {
        // Withdrawn before the message: the server does not offer SMTPUTF8. The mail goes over a
        // new connection to the addresses it can take, and the rest of the session knows.
        dropHandle();
        noUtf8_ = true;
        dropNonAsciiRecipients();
        code = sendWithRetry();
    }
    if (code != CURLE_OK && handle_->exchange.withdrawn) {
        // Closed without the dot: the server drops what it has of this mail.
        dropHandle();
        throw SendWithdrawn();
    }

    // What the server said to each RCPT TO, in the order of the list.
    DeliveryResult result;
    result.refused = refusedByUs;
    const SmtpExchange& o = handle_->exchange;
    for (qsizetype i = 0; i < o.rcptReplies.size() && i < recipients.size(); ++i) {
        const QByteArray& reply = o.rcptReplies[i];
        if (reply.startsWith('2')) continue;
        RefusedRecipient r;
        r.address = recipients[i];
        // A server without SMTPUTF8 that refused the address it should never have been given:
        // the reason is the program's, and it will not pass by itself.
        const bool byUs = !o.smtputf8 && nonAsciiLocalPart(recipients[i]);
        r.reason = byUs ? kNoUtf8Reason
                         : SecretScrubber::scrub(reply.isEmpty() ? QStringLiteral("yanıt yok")
                                                                 : QString::fromUtf8(reply),
                                                 {smtp.password});
        r.temporary = !byUs && reply.startsWith('4');
        result.refused.append(r);
    }

    if (code != CURLE_OK) {
        MailError e = error(code, o, handle_->error, serverName, result.refused, smtp.password);
        if (oauth && code == CURLE_LOGIN_DENIED && o.lastCommand == "AUTH" && o.lastError.isEmpty())
            // Refused by a challenge (XOAUTH2's error in JSON) rather than a reply code.
            e = MailError(QStringLiteral("Kimlik doğrulama reddedildi: SMTP sunucusu OAuth2 "
                                         "erişim belirtecini iki kez kabul etmedi; hesabın "
                                         "(%1) uygulamanın izniyle posta gönderebildiğini "
                                         "denetleyin.")
                              .arg(smtp.username),
                          MailError::Kind::MailLogin, false, serverName);
        // Whatever state the exchange left the connection in, the next mail starts clean.
        dropHandle();
        throw e;
    }
    if (!keepOpen) dropHandle();
    return result;
}
