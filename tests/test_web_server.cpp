// The web console's server against real HTTP clients on loopback: the routes' access, login,
// sessions and their cookie, CSRF, the login throttle, asset paths, the security headers, the
// refusals of start() and HTTPS with a certificate made for the test.

#include <sys/stat.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "console/Console.h"
#include "helpers/AppError.h"
#include "helpers/Clock.h"
#include "support/TestDatabase.h"
#include "web/LoginThrottle.h"
#include "web/PasswordHash.h"
#include "web/ProgramControl.h"
#include "web/ProgramState.h"
#include "web/UserFile.h"
#include "web/WebConsole.h"
#include "web/WebRoutes.h"

namespace {
const QByteArray kManagerPassword = "yonetici-parolasi-1";
const QByteArray kViewerPassword = "izleyici-parolasi-2";

// The program the console serves: it takes what a browser asks of it and does nothing more.
class IdleProgram : public ProgramControl {
public:
    void setSwitchedOn(bool) override {}
    bool checkNow() override { return true; }
    void settingsSaved(const SettingsRecord&) override {}
};

struct Answer {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QString sslError;

    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
        return {};
    }
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QByteArray describe() const {
        return "status " + QByteArray::number(status) + ": " + body + " " + sslError.toUtf8();
    }
};

// One browser: its own session cookie and CSRF token, set by hand so that the test says what
// every request carries.
class Browser {
public:
    explicit Browser(QString base, QSslConfiguration tls = QSslConfiguration())
        : base_(std::move(base)), tls_(std::move(tls)) {}

    QByteArray cookie;  // the value of zr_oturum
    QByteArray csrf;

    Answer send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                QList<QPair<QByteArray, QByteArray>> extra = {}, bool withCsrf = true) {
        QNetworkRequest request(QUrl(base_ + path));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setTransferTimeout(20000);
        if (!tls_.isNull()) request.setSslConfiguration(tls_);
        if (!cookie.isEmpty()) request.setRawHeader("Cookie", "zr_oturum=" + cookie);
        if (method == "POST") {
            request.setRawHeader("Content-Type", "application/json");
            if (withCsrf && !csrf.isEmpty()) request.setRawHeader("X-CSRF-Token", csrf);
        }
        for (const auto& [name, value] : extra) request.setRawHeader(name, value);
        QNetworkReply* reply = manager_.sendCustomRequest(request, method, body);
        Answer answer;
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError>& e) {
            answer.sslError = e.value(0).errorString();
        });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) loop.exec();
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.headers = reply->rawHeaderPairs();
        if (answer.status == 0 && answer.sslError.isEmpty()) answer.sslError = reply->errorString();
        reply->deleteLater();
        return answer;
    }

    Answer login(const QString& user, const QByteArray& password) {
        const QByteArray body =
            QJsonDocument(QJsonObject{{QStringLiteral("user"), user},
                                      {QStringLiteral("password"), QString::fromUtf8(password)}})
                .toJson(QJsonDocument::Compact);
        Answer answer = send("POST", QStringLiteral("/api/giris"), body);
        if (answer.status == 200) {
            const QByteArray setCookie = answer.header("Set-Cookie");
            cookie = setCookie.split(';').value(0).mid(qstrlen("zr_oturum="));
            csrf = answer.json().value(QStringLiteral("csrf")).toString().toLatin1();
        }
        return answer;
    }

private:
    QString base_;
    QSslConfiguration tls_;
    QNetworkAccessManager manager_;
};

// The bytes a raw request gets back, the path sent exactly as written (a client library would
// tidy "..").
QByteArray rawGet(quint16 port, const QByteArray& path) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000)) return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // Read to the end of the answer: the server may keep the connection open.
    QByteArray reply;
    auto complete = [&] {
        const qsizetype end = reply.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QRegularExpressionMatch length =
            QRegularExpression(QStringLiteral("(?i)content-length: *(\\d+)"))
                .match(QString::fromLatin1(reply.left(end)));
        return !length.hasMatch() || reply.size() >= end + 4 + length.captured(1).toLongLong();
    };
    while (!complete() && socket.state() == QAbstractSocket::ConnectedState &&
           socket.waitForReadyRead(10000))
        reply += socket.readAll();
    return reply;
}

int rawStatus(const QByteArray& reply) {
    return reply.split('\n').value(0).split(' ').value(1).toInt();
}

// The console's lines, the lines written from the web's thread having arrived.
QStringList consoleTexts(const Console& console) {
    QStringList texts;
    for (const Console::Line& line : console.lines()) texts << line.text;
    return texts;
}

bool makeCertificate(const QString& folder) {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), folder + QStringLiteral("/key.pem"),
                   QStringLiteral("-out"), folder + QStringLiteral("/cert.pem")});
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}
}  // namespace

class TestWebServer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<FixedClock> clock_;
    std::unique_ptr<Console> console_;
    std::unique_ptr<ProgramState> state_;
    IdleProgram program_;
    AppConfig config_;
    std::unique_ptr<WebConsole> web_;

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(web_->port()); }

    // A console with config_ as it stands; the caller's QVERIFY fails when it does not start.
    std::unique_ptr<WebConsole> started(QString* error = nullptr) {
        auto web = std::make_unique<WebConsole>(config_, *state_, program_, *console_, *clock_);
        try {
            web->start();
        } catch (const AppError& e) {
            if (error) *error = e.text();
            return nullptr;
        }
        return web;
    }

private slots:
    void initTestCase() {
        db_ = std::make_unique<TestDatabase>(TestDatabase::Kind::Sqlite);
        QVERIFY(db_->open(true));
        clock_ = std::make_unique<FixedClock>(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        console_ = std::make_unique<Console>(*clock_);
        state_ = std::make_unique<ProgramState>(QStringLiteral("hizmet"), Console::kMaxLines);
        config_.file = db_->folder() + QStringLiteral("/zorirederer.ini");
        config_.database = db_->config();
        config_.database.createSqlite = false;
        config_.workDir = db_->folder();
        config_.web.listen = QStringLiteral("127.0.0.1:0");
        config_.web.sessionMinutes = 30;
        config_.web.usersFile = db_->folder() + QStringLiteral("/zorirederer.users");
        const UserFile users(config_.web.usersFile);
        users.put({QStringLiteral("ayse"), WebRole::Manager, PasswordHash::make(kManagerPassword)});
        users.put({QStringLiteral("mehmet"), WebRole::Viewer, PasswordHash::make(kViewerPassword)});
        web_ = started();
        QVERIFY(web_);
        QVERIFY(web_->port() > 0);
    }

    void cleanupTestCase() { web_.reset(); }

    // Every route without a session: a page sends the browser to the login page, data answers
    // 401, and only the login page, its call, the assets and /saglik answer at all. Every answer
    // carries the security headers.
    void routesWithoutSession_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");  // "login-page", "401", "public"
        const QList<std::tuple<const char*, const char*, const char*>> rows{
            {"GET", "/", "login-page"},
            {"GET", "/konsol", "login-page"},
            {"GET", "/kuyruk", "login-page"},
            {"GET", "/gonderilenler", "login-page"},
            {"GET", "/yaklasan", "login-page"},
            {"GET", "/bakiye", "login-page"},
            {"GET", "/ayarlar", "login-page"},
            {"GET", "/api/oturum", "401"},
            {"POST", "/api/cikis", "401"},
            {"GET", "/api/durum", "401"},
            {"GET", "/api/konsol?sonra=0", "401"},
            {"POST", "/api/anahtar", "401"},
            {"POST", "/api/simdi-kontrol", "401"},
            {"GET", "/api/kuyruk", "401"},
            {"POST", "/api/kuyruk/yeniden", "401"},
            {"GET", "/api/gonderilenler?page=1", "401"},
            {"GET", "/api/yaklasan?days=7", "401"},
            {"GET", "/bakiye-listesi/1", "401"},
            {"GET", "/api/ayarlar", "401"},
            {"POST", "/api/ayarlar", "401"},
            {"POST", "/api/test-mail", "401"},
            {"GET", "/api/test-mail", "401"},
            {"GET", "/metrics", "401"},
            {"GET", "/giris", "public"},
            {"GET", "/static/giris.html", "public"},
            {"GET", "/saglik", "public"},
        };
        for (const auto& [method, path, expected] : rows)
            QTest::newRow(QByteArray(method) + ' ' + path)
                << QByteArray(method) << QString::fromLatin1(path) << QString::fromLatin1(expected);
    }

    void routesWithoutSession() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        Browser browser(base());
        const Answer answer = browser.send(method, path, "{}");
        if (expected == QLatin1String("login-page")) {
            QCOMPARE(answer.status, 302);
            // Back to the page asked for after the login; the start page needs no name.
            QCOMPARE(answer.header("Location"),
                     path == QLatin1String("/")
                         ? QByteArray("/giris")
                         : "/giris?sonra=" + QUrl::toPercentEncoding(path));
        } else if (expected == QLatin1String("401")) {
            QVERIFY2(answer.status == 401, answer.describe());
            QVERIFY(answer.json()
                        .value(QStringLiteral("error"))
                        .toString()
                        .contains(QStringLiteral("Oturum")));
            if (path == QLatin1String("/metrics"))
                QVERIFY(answer.header("WWW-Authenticate").startsWith("Bearer"));
        } else {
            QVERIFY2(answer.status != 401 && answer.status != 302 && answer.status != 404 &&
                         answer.status != 405,
                     answer.describe());
        }
        QCOMPARE(answer.header("Content-Security-Policy"),
                 QByteArray("default-src 'self'; frame-ancestors 'none'"));
        QCOMPARE(answer.header("X-Frame-Options"), QByteArray("DENY"));
        QCOMPARE(answer.header("X-Content-Type-Options"), QByteArray("nosniff"));
        QCOMPARE(answer.header("Referrer-Policy"), QByteArray("no-referrer"));
        QCOMPARE(answer.header("Cache-Control"), path.startsWith(QLatin1String("/static/"))
                                                     ? QByteArray("private, max-age=300")
                                                     : QByteArray("no-store"));
    }

    // Every route of the table is one of the routes above: a route added without thinking about
    // its access shows here.
    void everyRouteIsGuarded() {
        Browser browser(base());
        for (const WebRoute& route : WebRoutes::all()) {
            QString path = QString::fromLatin1(route.path);
            if (route.prefix) path += route.access == WebAccess::Public ? "giris.html" : "1";
            const Answer answer = browser.send(route.method, path, "{}");
            if (route.access == WebAccess::Public)
                QVERIFY2(answer.status != 401 && answer.status != 302, path.toUtf8());
            else
                QVERIFY2(answer.status == (route.page ? 302 : 401),
                         path.toUtf8() + " " + answer.describe());
        }
    }

    // A login gives a session cookie of 256 random bits that scripts cannot read and other
    // sites cannot send, and a CSRF token; /api/oturum names the user; logging out ends it.
    void loginSessionAndLogout() {
        Browser browser(base());
        const Answer login = browser.login(QStringLiteral("ayse"), kManagerPassword);
        QVERIFY2(login.status == 200, login.describe());
        QCOMPARE(login.json().value(QStringLiteral("role")).toString(), QStringLiteral("yonetici"));
        const QByteArray setCookie = login.header("Set-Cookie");
        QVERIFY2(setCookie.contains("; HttpOnly") && setCookie.contains("; SameSite=Strict") &&
                     setCookie.contains("; Path=/"),
                 setCookie);
        QVERIFY2(!setCookie.contains("Secure"), setCookie);  // plain HTTP on loopback
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$"))
                    .match(QString::fromLatin1(browser.cookie))
                    .hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$"))
                    .match(QString::fromLatin1(browser.csrf))
                    .hasMatch());
        QVERIFY(browser.cookie != browser.csrf);

        const Answer session = browser.send("GET", QStringLiteral("/api/oturum"));
        QCOMPARE(session.status, 200);
        QCOMPARE(session.json().value(QStringLiteral("user")).toString(), QStringLiteral("ayse"));
        QCOMPARE(session.json().value(QStringLiteral("csrf")).toString().toLatin1(), browser.csrf);
        QVERIFY(!session.json().value(QStringLiteral("version")).toString().isEmpty());
        QTRY_VERIFY(consoleTexts(*console_).join('\n').contains(
            QStringLiteral("Web: ayse@127.0.0.1 oturum açtı.")));

        // A second login is a second session; each has its own token.
        Browser other(base());
        QCOMPARE(other.login(QStringLiteral("ayse"), kManagerPassword).status, 200);
        QVERIFY(other.cookie != browser.cookie && other.csrf != browser.csrf);

        const Answer logout = browser.send("POST", QStringLiteral("/api/cikis"), "{}");
        QCOMPARE(logout.status, 200);
        QVERIFY(logout.header("Set-Cookie").contains("Max-Age=0"));
        QCOMPARE(browser.send("GET", QStringLiteral("/api/oturum")).status, 401);
        QCOMPARE(other.send("GET", QStringLiteral("/api/oturum")).status, 200);
        // A made-up cookie is no session.
        Browser forger(base());
        forger.cookie = QByteArray(64, 'a');
        QCOMPARE(forger.send("GET", QStringLiteral("/api/oturum")).status, 401);
    }

    // A session ends after session_minutes without a request; each request starts the time again.
    void sessionExpiresWhenIdle() {
        Browser browser(base());
        QCOMPARE(browser.login(QStringLiteral("mehmet"), kViewerPassword).status, 200);
        clock_->addSecs(29 * 60);
        QCOMPARE(browser.send("GET", QStringLiteral("/api/oturum")).status, 200);
        clock_->addSecs(29 * 60);
        QCOMPARE(browser.send("GET", QStringLiteral("/api/oturum")).status, 200);
        clock_->addSecs(30 * 60);
        QCOMPARE(browser.send("GET", QStringLiteral("/api/oturum")).status, 401);
        QCOMPARE(browser.send("GET", QStringLiteral("/ayarlar")).status, 302);
    }

    // Changing anything needs the session's CSRF token and a JSON body, and a yonetici.
    void changesNeedTokenAndRole_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("token");  // "none", "wrong", "other", "right"
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("status");     // 0: past the gate (the handler's own answer)
        QTest::addColumn<QString>("error");  // what the refusal says
        const QString csrf = QStringLiteral("CSRF");
        const QString role = QStringLiteral("yönetici yetkisi");
        for (const char* path : {"/api/anahtar", "/api/simdi-kontrol", "/api/kuyruk/yeniden",
                                 "/api/ayarlar", "/api/test-mail"}) {
            const QString p = QString::fromLatin1(path);
            auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow((p + ' ' + name).toUtf8());
            };
            row("no token") << p << QStringLiteral("ayse") << QStringLiteral("none")
                            << QByteArray("application/json") << 403 << csrf;
            row("wrong token") << p << QStringLiteral("ayse") << QStringLiteral("wrong")
                               << QByteArray("application/json") << 403 << csrf;
            row("other session's token") << p << QStringLiteral("ayse") << QStringLiteral("other")
                                         << QByteArray("application/json") << 403 << csrf;
            row("izleyici") << p << QStringLiteral("mehmet") << QStringLiteral("right")
                            << QByteArray("application/json") << 403 << role;
            row("form body") << p << QStringLiteral("ayse") << QStringLiteral("right")
                             << QByteArray("application/x-www-form-urlencoded") << 403
                             << QStringLiteral("JSON");
            row("yonetici") << p << QStringLiteral("ayse") << QStringLiteral("right")
                            << QByteArray("application/json; charset=utf-8") << 0 << QString();
        }
        QTest::newRow("logout without token")
            << QStringLiteral("/api/cikis") << QStringLiteral("mehmet") << QStringLiteral("none")
            << QByteArray("application/json") << 403 << csrf;
    }

    void changesNeedTokenAndRole() {
        QFETCH(QString, path);
        QFETCH(QString, user);
        QFETCH(QString, token);
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);
        QFETCH(QString, error);
        Browser browser(base());
        const QByteArray password =
            user == QLatin1String("ayse") ? kManagerPassword : kViewerPassword;
        QCOMPARE(browser.login(user, password).status, 200);
        Browser other(base());
        QCOMPARE(other.login(user, password).status, 200);
        QByteArray sent;
        if (token == QLatin1String("wrong")) sent = QByteArray(64, '0');
        if (token == QLatin1String("other")) sent = other.csrf;
        if (token == QLatin1String("right")) sent = browser.csrf;
        QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", contentType}};
        if (!sent.isEmpty()) headers.append({"X-CSRF-Token", sent});
        const Answer answer = browser.send("POST", path, "{}", headers, false);
        if (status == 0) {
            QVERIFY2(answer.status != 401 && answer.status != 403, answer.describe());
        } else {
            QVERIFY2(answer.status == status, answer.describe());
            QVERIFY2(answer.json().value(QStringLiteral("error")).toString().contains(error),
                     answer.describe());
        }
        // The session still works after a refused request.
        QCOMPARE(browser.send("GET", QStringLiteral("/api/oturum")).status, 200);
    }

    // A wrong password and an unknown user get the same answer; each failure is a red console
    // line with the address and the name as typed, never the password.
    void failedLoginsLookAlikeAndAreLogged() {
        Browser browser(base());
        const Answer wrongPassword = browser.login(QStringLiteral("ayse"), "yanlis-parola-9");
        const Answer unknownUser = browser.login(QStringLiteral("zeynep"), "yanlis-parola-9");
        QCOMPARE(wrongPassword.status, 401);
        QCOMPARE(unknownUser.status, 401);
        QCOMPARE(wrongPassword.body, unknownUser.body);
        QVERIFY(wrongPassword.header("Set-Cookie").isEmpty());
        // A password typed into the name field, and a name with a control character.
        const QByteArray secret = "Gizli-Parola-123";
        QCOMPARE(browser.login(QString::fromLatin1(secret), secret).status, 401);
        QCOMPARE(browser.login(QStringLiteral("ali\nveli"), "yanlis-parola-9").status, 401);
        QTRY_VERIFY(consoleTexts(*console_).join('\n').contains(QStringLiteral("ali?veli")));
        const QStringList texts = consoleTexts(*console_);
        QList<Renk> colours;
        for (const Console::Line& line : console_->lines()) colours << line.colour;
        for (const QString& name : {QStringLiteral("ayse"), QStringLiteral("zeynep")}) {
            const QString expected =
                QStringLiteral("Web: 127.0.0.1 adresinden başarısız giriş (kullanıcı \"%1\").")
                    .arg(name);
            const qsizetype at = texts.indexOf(QRegularExpression(
                QStringLiteral(".*") + QRegularExpression::escape(expected) + QStringLiteral("$")));
            QVERIFY2(at >= 0, qPrintable(texts.join('\n')));
            QCOMPARE(colours.at(at), Renk::Red);
        }
        QVERIFY(!texts.join('\n').contains(QLatin1String("yanlis-parola")));
        QVERIFY(!texts.join('\n').contains(QLatin1String(secret)));
        // Leave the address unlocked for the tests after this one.
        QCOMPARE(browser.login(QStringLiteral("ayse"), kManagerPassword).status, 200);
    }

    // After the free failures an address is locked out, longer each time; while it is, not even
    // the right password is checked. A good login clears its record.
    void loginsAreThrottled() {
        Browser browser(base());
        for (int i = 0; i < LoginThrottle::kFreeFailures; ++i)
            QCOMPARE(browser.login(QStringLiteral("ayse"), "yanlis-parola-9").status, 401);
        QCOMPARE(browser.login(QStringLiteral("ayse"), "yanlis-parola-9").status, 401);
        Answer locked = browser.login(QStringLiteral("ayse"), kManagerPassword);
        QVERIFY2(locked.status == 429, locked.describe());
        QCOMPARE(locked.json().value(QStringLiteral("retry_after_seconds")).toInt(),
                 int(LoginThrottle::kFirstLockSeconds));
        QCOMPARE(locked.header("Retry-After"),
                 QByteArray::number(LoginThrottle::kFirstLockSeconds));
        QVERIFY(locked.json()
                    .value(QStringLiteral("error"))
                    .toString()
                    .contains(QStringLiteral("saniye sonra")));
        clock_->addSecs(LoginThrottle::kFirstLockSeconds - 10);
        QCOMPARE(browser.login(QStringLiteral("ayse"), kManagerPassword).status, 429);
        clock_->addSecs(10);
        // One more failure now locks it twice as long.
        QCOMPARE(browser.login(QStringLiteral("ayse"), "yanlis-parola-9").status, 401);
        locked = browser.login(QStringLiteral("mehmet"), kViewerPassword);
        QCOMPARE(locked.status, 429);
        QCOMPARE(locked.json().value(QStringLiteral("retry_after_seconds")).toInt(),
                 int(2 * LoginThrottle::kFirstLockSeconds));
        clock_->addSecs(2 * LoginThrottle::kFirstLockSeconds);
        QCOMPARE(browser.login(QStringLiteral("ayse"), kManagerPassword).status, 200);
        for (int i = 0; i < LoginThrottle::kFreeFailures; ++i)
            QCOMPARE(browser.login(QStringLiteral("ayse"), "yanlis-parola-9").status, 401);
        QCOMPARE(browser.login(QStringLiteral("ayse"), kManagerPassword).status, 200);
    }

    // The throttle keeps addresses apart (an IPv6 client by its /64), gives up after the longest
    // lock, and forgets an address an hour after its last failure.
    void throttleKeepsAddressesApart() {
        FixedClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        LoginThrottle throttle(clock);
        const QHostAddress a(QStringLiteral("192.168.1.20"));
        const QHostAddress sameNetwork(QStringLiteral("2001:db8:1:2::10"));
        const QHostAddress sameNetwork2(QStringLiteral("2001:db8:1:2::99"));
        for (int i = 0; i <= LoginThrottle::kFreeFailures; ++i) throttle.failed(a);
        QCOMPARE(throttle.waitSeconds(a), LoginThrottle::kFirstLockSeconds);
        QCOMPARE(throttle.waitSeconds(QHostAddress(QStringLiteral("192.168.1.21"))), 0);
        QCOMPARE(throttle.waitSeconds(QHostAddress(QStringLiteral("::ffff:192.168.1.20"))),
                 LoginThrottle::kFirstLockSeconds);
        for (int i = 0; i <= LoginThrottle::kFreeFailures; ++i) throttle.failed(sameNetwork);
        QCOMPARE(throttle.waitSeconds(sameNetwork2), LoginThrottle::kFirstLockSeconds);
        QCOMPARE(throttle.waitSeconds(QHostAddress(QStringLiteral("2001:db8:1:3::10"))), 0);
        for (int i = 0; i < 20; ++i) throttle.failed(a);
        QCOMPARE(throttle.waitSeconds(a), LoginThrottle::kLongestLockSeconds);
        clock.addSecs(LoginThrottle::kForgetSeconds);
        throttle.failed(sameNetwork);  // an unrelated failure sweeps the old records
        QCOMPARE(throttle.waitSeconds(a), 0);
        throttle.failed(a);
        QCOMPARE(throttle.waitSeconds(a), 0);  // its count began again
    }

    // A user deleted, or given another role, is logged out at the next request.
    void changedUserLosesSession() {
        const UserFile users(config_.web.usersFile);
        users.put(
            {QStringLiteral("gecici"), WebRole::Manager, PasswordHash::make("gecici-parola-7")});
        Browser browser(base());
        QCOMPARE(browser.login(QStringLiteral("gecici"), "gecici-parola-7").status, 200);
        QCOMPARE(browser.send("GET", QStringLiteral("/api/oturum")).status, 200);
        const std::optional<WebUser> user = users.find(QStringLiteral("gecici"));
        QVERIFY(user);
        users.put({user->name, WebRole::Viewer, user->passwordHash});
        QCOMPARE(browser.send("GET", QStringLiteral("/api/oturum")).status, 401);
        QCOMPARE(browser.login(QStringLiteral("gecici"), "gecici-parola-7").status, 200);
        QCOMPARE(browser.send("GET", QStringLiteral("/api/oturum"))
                     .json()
                     .value(QStringLiteral("role"))
                     .toString(),
                 QStringLiteral("izleyici"));
        QVERIFY(users.remove(QStringLiteral("gecici")));
        QCOMPARE(browser.send("GET", QStringLiteral("/api/oturum")).status, 401);
        QCOMPARE(browser.login(QStringLiteral("gecici"), "gecici-parola-7").status, 401);
        QCOMPARE(browser.login(QStringLiteral("ayse"), kManagerPassword).status, 200);
    }

    // Asset paths that try to leave the assets, written plainly or encoded, find nothing.
    void assetPathsStayInside_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("plain") << QByteArray("/static/giris.html") << 200;
        QTest::newRow("dot dot") << QByteArray("/static/../giris") << 404;
        QTest::newRow("dot dot to data") << QByteArray("/static/../api/oturum") << 404;
        QTest::newRow("dot dot file") << QByteArray("/static/../../zorirederer.users") << 404;
        QTest::newRow("encoded slash") << QByteArray("/static/..%2fgiris.html") << 404;
        QTest::newRow("encoded dots") << QByteArray("/static/%2e%2e/giris") << 404;
        QTest::newRow("encoded dots upper") << QByteArray("/static/%2E%2E%2Fgiris.html") << 404;
        QTest::newRow("double encoded")
            << QByteArray("/static/%252e%252e%252fzorirederer.users") << 404;
        QTest::newRow("backslash") << QByteArray("/static/..\\giris.html") << 404;
        QTest::newRow("encoded backslash") << QByteArray("/static/..%5cgiris.html") << 404;
        QTest::newRow("nul") << QByteArray("/static/giris.html%00.png") << 404;
        QTest::newRow("dot segment") << QByteArray("/static/./giris.html") << 404;
        QTest::newRow("hidden name") << QByteArray("/static/.giris.html") << 404;
        QTest::newRow("absolute") << QByteArray("/static//etc/passwd") << 404;
        QTest::newRow("resource path") << QByteArray("/static/:/web-assets/giris.html") << 404;
        QTest::newRow("no such asset") << QByteArray("/static/yok.css") << 404;
        QTest::newRow("folder only") << QByteArray("/static/") << 404;
    }

    void assetPathsStayInside() {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        const QByteArray reply = rawGet(web_->port(), path);
        QVERIFY2(rawStatus(reply) == status, reply.left(400));
        if (status == 200) QVERIFY(reply.contains("<html"));
    }

    // start() refuses, in Turkish and before listening, what cannot be served safely.
    void startRefuses_data() {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reason");
        const QString missing = QStringLiteral("/yok/sertifika.pem");
        QTest::newRow("LAN address without TLS")
            << QStringLiteral("192.168.1.5:8080") << QString() << QString()
            << QStringLiteral("yalnızca HTTPS ile");
        QTest::newRow("every address without TLS")
            << QStringLiteral("0.0.0.0:8080") << QString() << QString()
            << QStringLiteral("yalnızca HTTPS ile");
        QTest::newRow("every IPv6 address without TLS")
            << QStringLiteral("[::]:8080") << QString() << QString()
            << QStringLiteral("yalnızca HTTPS ile");
        QTest::newRow("no port") << QStringLiteral("127.0.0.1") << QString() << QString()
                                 << QStringLiteral("ADRES:PORT");
        QTest::newRow("port too large") << QStringLiteral("127.0.0.1:70000") << QString()
                                        << QString() << QStringLiteral("ADRES:PORT");
        QTest::newRow("host name") << QStringLiteral("sunucu:8080") << QString() << QString()
                                   << QStringLiteral("ADRES:PORT");
        QTest::newRow("certificate without key")
            << QStringLiteral("127.0.0.1:0") << missing << QString()
            << QStringLiteral("birlikte yazılmalı");
        QTest::newRow("unreadable certificate")
            << QStringLiteral("192.168.1.5:8080") << missing << missing
            << QStringLiteral("Sertifika dosyası okunamadı");
    }

    void startRefuses() {
        QFETCH(QString, listen);
        QFETCH(QString, cert);
        QFETCH(QString, key);
        QFETCH(QString, reason);
        const AppConfig saved = config_;
        config_.web.listen = listen;
        config_.web.tlsCert = cert;
        config_.web.tlsKey = key;
        QString error;
        const std::unique_ptr<WebConsole> web = started(&error);
        config_ = saved;
        QVERIFY(!web);
        QVERIFY2(error.startsWith(QStringLiteral("Web konsolu açılamadı: ")), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    // A port another program holds is refused with the reason, and the console can start later.
    void takenPortIsRefused() {
        const AppConfig saved = config_;
        config_.web.listen = QStringLiteral("127.0.0.1:%1").arg(web_->port());
        QString error;
        std::unique_ptr<WebConsole> second = started(&error);
        config_ = saved;
        QVERIFY(!second);
        QVERIFY2(error.contains(QStringLiteral("dinlenemiyor")), qPrintable(error));
    }

    // HTTPS with a certificate the test makes: a client that trusts it logs in and gets a Secure
    // cookie, one that does not is refused by TLS, plain HTTP gets nothing; a network address
    // is allowed once TLS is there; a key that is no key is refused.
    void httpsWithOwnCertificate() {
        QTemporaryDir folder;
        QVERIFY(makeCertificate(folder.path()));
        const AppConfig saved = config_;
        config_.web.tlsCert = folder.filePath(QStringLiteral("cert.pem"));
        config_.web.tlsKey = folder.filePath(QStringLiteral("key.pem"));
        config_.web.listen = QStringLiteral("0.0.0.0:0");
        std::unique_ptr<WebConsole> web = started();
        QVERIFY(web);
        QVERIFY(web->https());
        const QString base = QStringLiteral("https://127.0.0.1:%1").arg(web->port());

        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.setCaCertificates(QSslCertificate::fromPath(config_.web.tlsCert));
        Browser browser(base, trusting);
        const Answer login = browser.login(QStringLiteral("ayse"), kManagerPassword);
        QVERIFY2(login.status == 200, login.describe());
        QVERIFY2(login.header("Set-Cookie").contains("; Secure"), login.header("Set-Cookie"));
        QCOMPARE(browser.send("GET", QStringLiteral("/api/oturum")).status, 200);

        QSslConfiguration strict = QSslConfiguration::defaultConfiguration();
        strict.setCaCertificates({});
        Browser stranger(base, strict);
        const Answer refused = stranger.send("GET", QStringLiteral("/giris"));
        QCOMPARE(refused.status, 0);
        QVERIFY(!refused.sslError.isEmpty());

        Browser plain(QStringLiteral("http://127.0.0.1:%1").arg(web->port()));
        QCOMPARE(plain.send("GET", QStringLiteral("/giris")).status, 0);
        web.reset();

        QFile garbage(folder.filePath(QStringLiteral("bad-key.pem")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("-----BEGIN PRIVATE KEY-----\nbunu okuyamazsın\n-----END PRIVATE KEY-----\n");
        garbage.close();
        config_.web.tlsKey = garbage.fileName();
        QString error;
        QVERIFY(!started(&error));
        config_ = saved;
        QVERIFY2(error.contains(QStringLiteral("özel anahtar")), qPrintable(error));
    }

    // The users file is its owner's alone and is replaced whole: a new file takes the old one's
    // place (another inode), a looser mode does not survive a rewrite, a bad line is named.
    void usersFileIsPrivateAndReplacedWhole() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("zorirederer.users"));
        const UserFile users(path);
        QVERIFY(users.read().isEmpty());
        users.put(
            {QStringLiteral("ayşe.öz"), WebRole::Manager, PasswordHash::make("parola-ilk-1")});
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        QCOMPARE(before.st_mode & 0777, mode_t(0600));
        QVERIFY(QFile::setPermissions(
            path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        users.put({QStringLiteral("veli"), WebRole::Viewer, PasswordHash::make("parola-iki-2")});
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_mode & 0777, mode_t(0600));
        QVERIFY(after.st_ino != before.st_ino);
        const QList<WebUser> read = users.read();
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0).name, QStringLiteral("ayşe.öz"));
        QVERIFY(PasswordHash::verify(read.at(0).passwordHash, "parola-ilk-1"));
        QVERIFY(!PasswordHash::verify(read.at(0).passwordHash, "parola-iki-2"));
        QVERIFY(!users.remove(QStringLiteral("yok")));
        QVERIFY(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden).size() == 1);

        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("bozuk satir\n");
        file.close();
        try {
            users.read();
            QFAIL("a bad line was read");
        } catch (const AppError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("5. satırı")), qPrintable(e.text()));
        }
        QVERIFY(!PasswordHash::verify("$argon2id$bozuk", "parola-ilk-1"));
        QVERIFY(!PasswordHash::verify("", ""));
    }

    // An administrator gives the file to the service's user once; root adding a user later must
    // leave it the service's, or the service could no longer read it and nobody could log in.
    void usersFileKeepsItsOwner() {
        if (::geteuid() != 0) QSKIP("only root can give a file to another user");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("zorirederer.users"));
        const UserFile users(path);
        users.put({QStringLiteral("ayse"), WebRole::Manager, PasswordHash::make("parola-ilk-1")});
        const uid_t serviceUser = 65534;  // nobody
        const gid_t serviceGroup = 65534;
        QCOMPARE(::chown(QFile::encodeName(path).constData(), serviceUser, serviceGroup), 0);
        users.put({QStringLiteral("veli"), WebRole::Viewer, PasswordHash::make("parola-iki-2")});
        QVERIFY(users.remove(QStringLiteral("ayse")));
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_uid, serviceUser);
        QCOMPARE(after.st_gid, serviceGroup);
        QCOMPARE(after.st_mode & 0777, mode_t(0600));
        QCOMPARE(users.read().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestWebServer)
#include "test_web_server.moc"
