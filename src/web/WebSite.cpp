/*
 * Decides the answer to every console request before any handler runs. answer refuses paths that
 * climb out of their folder, routes the rest, turns any thrown std::exception into a logged 500,
 * and adds security headers to the result. route finds the table entry, then applies its checks in
 * order: session or metrics token, CSRF token on POST, manager role, and a JSON body on POST.
 * Sessions are found by the zr_oturum cookie. Each check rereads the user file when it has
 * changed, so a deleted or demoted user loses their sessions. login adds per-address throttling
 * and keeps the password out of what it logs.
 */
#include "web/WebSite.h"

#include <sodium.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include "console/Console.h"
#include "helpers/AppError.h"
#include "helpers/SecretScrubber.h"
#include "web/PasswordHash.h"
#include "web/WebRoutes.h"

namespace {
// This is a Qt resource prefix: the assets are compiled into the program, not read from a folder
// at run time.
const QString kAssetRoot = QStringLiteral(":/web-assets/");

void addHeader(WebResponse& response, const QByteArray& name, const QByteArray& value) {
    // The header is appended, not replaced, so a name added twice is sent twice.
    response.headers.append(qMakePair(name, value));
}

WebResponse notFound() {
    return WebResponse::error(404, QStringLiteral("Aranan sayfa bulunamadı."));
}

QByteArray header(const WebRequest& request, const char* name) {
    // Pass names in lower case: WebServer stores every header name lowered.
    return request.headers.value(QByteArray(name));
}

// The value of one cookie of the request's Cookie header.
QByteArray cookie(const WebRequest& request, const QByteArray& name) {
    // Matches the name followed by '=', so zr_oturum does not match a cookie called zr_oturum2;
    // when a name repeats, the first one wins.
    for (const QByteArray& part : header(request, "cookie").split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (trimmed.startsWith(name + '=')) return trimmed.mid(name.size() + 1);
    }
    return {};
}

bool isJsonBody(const WebRequest& request) {
    // Only the media type counts, compared without regard to case: "application/json;
    // charset=utf-8" passes, while "text/plain" or a missing header does not.
    const QByteArray type = header(request, "content-type").split(';').value(0).trimmed().toLower();
    return type == "application/json";
}

// A path that tries to step out of its folder: a ".." segment or a backslash (as written, or
// percent-encoded: the path here is decoded already).
bool climbs(const QString& path) {
    // A NUL character anywhere, and a lone "." segment, also count as climbing; for example
    // /static/./a.css is refused.
    if (path.contains(QLatin1Char('\\')) || path.contains(QChar(0))) return true;
    for (const QStringView segment : QStringView(path).split(QLatin1Char('/')))
        if (segment == QLatin1String("..") || segment == QLatin1String(".")) return true;
    return false;
}

QByteArray contentTypeOf(const QString& name) {
    // The list is tried in order and endings are case-sensitive, so a file named x.CSS is served
    // as application/octet-stream.
    static const QList<QPair<QString, QByteArray>> types{
        {QStringLiteral(".html"), "text/html; charset=utf-8"},
        {QStringLiteral(".css"), "text/css; charset=utf-8"},
        {QStringLiteral(".js"), "text/javascript; charset=utf-8"},
        {QStringLiteral(".json"), "application/json"},
        {QStringLiteral(".svg"), "image/svg+xml"},
        {QStringLiteral(".png"), "image/png"},
        {QStringLiteral(".ico"), "image/x-icon"},
        {QStringLiteral(".woff2"), "font/woff2"},
        {QStringLiteral(".txt"), "text/plain; charset=utf-8"},
    };
    for (const auto& [ending, type] : types)
        if (name.endsWith(ending)) return type;
    return "application/octet-stream";
}

// The user name as typed, fit for a console line: no control characters, not endless, and no
// secret in it (a password typed into the name field).
QString typedName(const QString& name, const QString& password) {
    QString shown;
    // Every non-printable character becomes '?', so a name carrying a newline cannot split its
    // console line in two.
    for (const QChar c : name) shown += c.isPrint() ? c : QLatin1Char('?');
    if (shown.size() > 64) shown = shown.left(64) + QStringLiteral("…");
    // An empty password gives the scrubber an empty list of secrets.
    return SecretScrubber::scrub(shown, password.isEmpty() ? QStringList() : QStringList{password});
}

WebResponse allowed(const QList<QByteArray>& methods) {
    WebResponse response =
        WebResponse::error(405, QStringLiteral("Bu adres bu yöntemle çağrılamaz."));
    // Allow lists the methods of every route whose path matched; for example, PUT on /api/ayarlar
    // gets "GET, POST".
    addHeader(response, "Allow", methods.join(", "));
    return response;
}
}  // namespace

// The session store and the login throttle share the context's clock. The session length and the
// users file path come from the web section of the config.
WebSite::WebSite(WebContext& context, bool https)
    : context_(context),
      https_(https),
      sessions_(context.clock, context.config.web.sessionMinutes),
      throttle_(context.clock),
      userFile_(context.config.web.usersFile) {}

std::optional<QByteArray> WebSite::assetBytes(const QString& name) {
    // The first character may not be a dot, and no character may be '/', so neither a subfolder
    // nor a hidden file can be reached. The extra ".." test also refuses names such as a..b.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    if (!plainName.match(name).hasMatch() || name.contains(QLatin1String("..")))
        return std::nullopt;
    QFile file(kAssetRoot + name);
    // A well-formed name that is not among the resources gives none, which page and asset turn
    // into 404.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

WebResponse WebSite::answer(WebRequest request) {
    WebResponse response;
    // This runs before routing, so no handler ever sees such a path; the 404 still gets the
    // security headers below.
    if (climbs(request.path)) {
        response = notFound();
    } else {
        try {
            response = route(request);
        } catch (const std::exception& e) {
            const QString reason =
                SecretScrubber::scrub(AppError::of(e, AppError::Kind::File).text());
            context_.console.KonsolaYaz(
                QStringLiteral("Web: %1 isteği yanıtlanamadı: %2").arg(request.path, reason),
                Renk::Red);
            response = WebResponse::error(500, QStringLiteral("Sunucu hatası: %1").arg(reason));
        }
    }
    // This runs on every outcome, including 404, 405, 401 and 500.
    addSecurityHeaders(request, response);
    return response;
}

WebResponse WebSite::route(WebRequest& request) {
    const WebRoute* found = nullptr;
    QList<QByteArray> methods;
    for (const WebRoute& route : WebRoutes::all()) {
        // A prefix route needs at least one character after its prefix: "/bakiye-listesi/" alone
        // does not match, while "/bakiye-listesi/12" does.
        const bool matches = route.prefix ? request.path.startsWith(QLatin1String(route.path)) &&
                                                request.path.size() > qsizetype(qstrlen(route.path))
                                          : request.path == QLatin1String(route.path);
        if (!matches) continue;
        // methods collects every path match for a possible 405, and found ends up as the last
        // match whose method also fits.
        methods.append(route.method);
        if (request.method == route.method) found = &route;
    }
    // No path match gives 404; a path match with the wrong method gives 405 with an Allow header.
    if (!found) return methods.isEmpty() ? notFound() : allowed(methods);

    // A public route skips the session, CSRF and role checks; only the JSON-body test below still
    // applies to it.
    if (found->access != WebAccess::Public) {
        const std::optional<SessionStore::Session> session = sessionOf(request);
        if (!session) {
            // The bearer token is tried only when there is no valid session, and only on Metrics
            // routes.
            if (found->access == WebAccess::Metrics && metricsTokenGiven(request))
                return found->handler(request, *this);
            // A page opened without a session redirects to the login page. For example, GET
            // /kuyruk gets Location /giris?sonra=%2Fkuyruk, while / goes to plain /giris.
            if (found->page) {
                WebResponse response = WebResponse::bytes("text/plain; charset=utf-8", {}, 302);
                // The login page brings the browser back to the page it asked for; the path
                // is one of the route table's own, never a text from the request.
                addHeader(response, "Location",
                          qstrcmp(found->path, "/") == 0
                              ? QByteArray("/giris")
                              : "/giris?sonra=" +
                                    QUrl::toPercentEncoding(QString::fromLatin1(found->path)));
                return response;
            }
            WebResponse response = WebResponse::error(
                401, QStringLiteral("Oturum açılmamış ya da oturumun süresi dolmuş; lütfen "
                                    "yeniden giriş yapınız."));
            // Only the metrics route also advertises the Bearer scheme.
            if (found->access == WebAccess::Metrics)
                addHeader(response, "WWW-Authenticate", "Bearer realm=\"zorirederer\"");
            return response;
        }
        // These fields are filled only here, so on a public route user stays empty and role keeps
        // its Viewer default.
        request.user = session->user;
        request.role = session->role;
        request.csrf = session->csrf;
        // CSRF is checked before the role, so a viewer who sends a wrong token on a manager route
        // gets the CSRF 403, not the role 403.
        if (request.method == "POST" &&
            !SessionStore::sameToken(header(request, "x-csrf-token"), session->csrf))
            return WebResponse::error(
                403, QStringLiteral("İstek reddedildi: güvenlik belirteci (CSRF) eksik ya da "
                                    "yanlış. Sayfayı yenileyip yeniden deneyiniz."));
        if (found->access == WebAccess::Manager && session->role != WebRole::Manager)
            return WebResponse::error(403,
                                      QStringLiteral("Bu işlem için yönetici yetkisi gerekir."));
    }
    // This applies to public POSTs too, login included: a form post with another content type gets
    // 403 before its handler runs.
    if (request.method == "POST" && !isJsonBody(request))
        return WebResponse::error(
            403, QStringLiteral("İstek reddedildi: gövde JSON (application/json) olmalı."));
    return found->handler(request, *this);
}

std::optional<SessionStore::Session> WebSite::sessionOf(const WebRequest& request) {
    const QByteArray id = cookie(request, kSessionCookie);
    if (id.isEmpty()) return std::nullopt;
    // touch gives the stored session for this id, or none; a cookie with an empty value never
    // reaches the store.
    std::optional<SessionStore::Session> session = sessions_.touch(id);
    if (!session) return std::nullopt;
    // A user deleted, or given another role, since the login is logged out.
    bool current = false;
    // The session survives only if some user in the file still has its name and its role. A file
    // that fails to read counts as no match, so each request made while it is unreadable closes
    // that user's sessions.
    try {
        for (const WebUser& user : users())
            if (user.name == session->user && user.role == session->role) current = true;
    } catch (const AppError&) {
        current = false;
    }
    if (!current) {
        sessions_.closeUser(session->user);
        return std::nullopt;
    }
    return session;
}

bool WebSite::metricsTokenGiven(const WebRequest& request) const {
    const QByteArray token = context_.config.web.metricsToken.toUtf8();
    const QByteArray given = header(request, "authorization");
    // An empty configured token turns bearer access off. "Bearer" must be spelled with that case
    // and followed by a space; the rest is trimmed before it is compared.
    if (token.isEmpty() || !given.startsWith("Bearer ")) return false;
    return SessionStore::sameToken(given.mid(7).trimmed(), token);
}

const QList<WebUser>& WebSite::users() {
    const QFileInfo info(userFile_.path());
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    // A file missing from the start is never read: its null time and size -1 equal the starting
    // values, so the list stays empty. If read throws, the old stamps are kept, so the next call
    // tries again.
    if (modified != usersModified_ || size != usersSize_ || (size >= 0 && users_.isEmpty())) {
        users_ = userFile_.read();
        usersModified_ = modified;
        usersSize_ = size;
    }
    return users_;
}

WebResponse WebSite::page(const QString& file) const {
    const std::optional<QByteArray> bytes = assetBytes(file);
    if (!bytes) return notFound();
    return WebResponse::bytes("text/html; charset=utf-8", *bytes);
}

WebResponse WebSite::asset(const WebRequest& request) const {
    // The prefix match guarantees that at least one character is left after "/static/".
    const QString name = request.path.mid(qsizetype(qstrlen("/static/")));
    const std::optional<QByteArray> bytes = assetBytes(name);
    if (!bytes) return notFound();
    WebResponse response = WebResponse::bytes(contentTypeOf(name), *bytes);
    // Built into the program: the same until the program is updated.
    addHeader(response, "Cache-Control", "private, max-age=300");
    return response;
}

WebResponse WebSite::login(const WebRequest& request) {
    const QJsonObject body = request.json();
    if (!body.value(QStringLiteral("user")).isString() ||
        !body.value(QStringLiteral("password")).isString())
        return WebResponse::error(400, QStringLiteral("Kullanıcı adı ve parola gönderilmeli."));
    const QString name = body.value(QStringLiteral("user")).toString();
    QByteArray password = body.value(QStringLiteral("password")).toString().toUtf8();
    const QString address = request.peer.toString();

    // The throttle is checked before any lookup or hash work. From here on, every return path
    // wipes the password bytes.
    if (const qint64 wait = throttle_.waitSeconds(request.peer); wait > 0) {
        sodium_memzero(password.data(), size_t(password.size()));
        WebResponse response = WebResponse::json(
            QJsonObject{{QStringLiteral("error"),
                         QStringLiteral("Çok sayıda başarısız giriş denemesi; %1 saniye sonra "
                                        "yeniden deneyiniz.")
                             .arg(wait)},
                        {QStringLiteral("retry_after_seconds"), wait}},
            429);
        addHeader(response, "Retry-After", QByteArray::number(wait));
        return response;
    }

    std::optional<WebUser> user;
    try {
        // When names repeat, the last matching entry is used. An unreadable users file gives 503
        // with the file's error text.
        for (const WebUser& candidate : users())
            if (candidate.name == name) user = candidate;
    } catch (const AppError& e) {
        sodium_memzero(password.data(), size_t(password.size()));
        context_.console.KonsolaYaz(QStringLiteral("Web: %1").arg(e.text()), Renk::Red);
        return WebResponse::error(503, e.text());
    }
    bool good = false;
    // An unknown name is never good, but it still passes its password to PasswordHash, through
    // verifyNobody.
    if (user)
        good = PasswordHash::verify(user->passwordHash, password);
    else
        PasswordHash::verifyNobody(password);
    // typedName runs before the wipe because it needs the password to scrub it out of the name
    // that gets logged.
    const QString typed = typedName(name, QString::fromUtf8(password));
    sodium_memzero(password.data(), size_t(password.size()));

    if (!good) {
        // A wrong password and an unknown name give the same 401 text, and both count as failures
        // for this address.
        throttle_.failed(request.peer);
        context_.console.KonsolaYaz(
            QStringLiteral("Web: %1 adresinden başarısız giriş (kullanıcı \"%2\").")
                .arg(address, typed),
            Renk::Red);
        return WebResponse::error(401, QStringLiteral("Kullanıcı adı ya da parola yanlış."));
    }
    throttle_.succeeded(request.peer);
    // A session the browser already held is closed, so a second login does not leave the old id
    // valid.
    if (const QByteArray old = cookie(request, kSessionCookie); !old.isEmpty())
        sessions_.close(old);
    const SessionStore::Session session = sessions_.open(user->name, user->role);
    context_.console.KonsolaYaz(QStringLiteral("Web: %1@%2 oturum açtı.").arg(user->name, address),
                                Renk::Black);
    // The session cookie is HttpOnly, so page scripts cannot read it; they get the CSRF token only
    // from this body or from /api/oturum.
    WebResponse response =
        WebResponse::json(QJsonObject{{QStringLiteral("user"), user->name},
                                      {QStringLiteral("role"), roleWord(user->role)},
                                      {QStringLiteral("csrf"), QString::fromLatin1(session.csrf)}});
    QByteArray setCookie =
        QByteArray(kSessionCookie) + '=' + session.id + "; Path=/; HttpOnly; SameSite=Strict";
    // Secure is added only when the console is served over HTTPS; otherwise the browser would not
    // send the cookie back over plain HTTP.
    if (https_) setCookie += "; Secure";
    addHeader(response, "Set-Cookie", setCookie);
    return response;
}

WebResponse WebSite::logout(const WebRequest& request) {
    // The route requires a session, so the cookie here names a live one. Max-Age=0 below tells the
    // browser to drop it.
    sessions_.close(cookie(request, kSessionCookie));
    WebResponse response = WebResponse::json(QJsonObject());
    QByteArray setCookie =
        QByteArray(kSessionCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict";
    if (https_) setCookie += "; Secure";
    addHeader(response, "Set-Cookie", setCookie);
    return response;
}

void WebSite::addSecurityHeaders(const WebRequest&, WebResponse& response) const {
    // Names are compared without regard to case, so a handler's "cache-control" counts as present.
    auto has = [&](const QByteArray& name) {
        for (const auto& [key, value] : response.headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    // A handler's own policy, such as the balance list's stricter one, is kept; otherwise only
    // same-origin content is allowed and framing is refused.
    if (!has("Content-Security-Policy"))
        addHeader(response, "Content-Security-Policy",
                  "default-src 'self'; frame-ancestors 'none'");
    // These three are added every time, so a handler that sets them itself sends them twice.
    addHeader(response, "X-Frame-Options", "DENY");
    addHeader(response, "X-Content-Type-Options", "nosniff");
    addHeader(response, "Referrer-Policy", "no-referrer");
    if (!has("Cache-Control")) addHeader(response, "Cache-Control", "no-store");
}
