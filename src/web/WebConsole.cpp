/*
 * Starts and stops the web console. start checks [web] listen and the TLS files on the caller's
 * thread, then starts a worker thread. In a blocking call on that thread, it builds the database
 * connection, stores, test-mail runner, context, site and server, and keeps them in parts_ only if
 * listening works. stop destroys parts_ on that same thread before ending its loop, so everything
 * made there is destroyed there too.
 */
#include "web/WebConsole.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include "console/Console.h"
#include "data/DataModule.h"
#include "helpers/AppError.h"
#include "helpers/Clock.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "web/TestMailRunner.h"
#include "web/WebContext.h"
#include "web/WebServer.h"
#include "web/WebSite.h"

namespace {
AppError refused(const QString& reason) {
    return AppError(AppError::Kind::Settings,
                    QStringLiteral("Web konsolu açılamadı: %1").arg(reason));
}

QByteArray readPem(const QString& path, const QString& what) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw refused(QStringLiteral("%1 dosyası okunamadı: %2").arg(what, path));
    return file.readAll();
}

// The certificate chain and key of [web] tls_cert and tls_key (PEM).
QSslConfiguration tlsFrom(const WebConfig& web) {
    if (!QSslSocket::supportsSsl())
        throw refused(QStringLiteral("bu makinede HTTPS için gereken TLS kitaplığı yüklenemedi."));
    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(readPem(web.tlsCert, QStringLiteral("Sertifika")), QSsl::Pem);
    // fromData returns every certificate in the file in file order, and the whole list becomes the
    // served chain; an empty list means no PEM block was found.
    if (chain.isEmpty() || chain.first().isNull())
        throw refused(QStringLiteral("sertifika dosyasında PEM biçiminde bir sertifika yok: %1")
                          .arg(web.tlsCert));
    const QByteArray keyBytes = readPem(web.tlsKey, QStringLiteral("Özel anahtar"));
    QSslKey key;
    // The key's algorithm is not configured, so each one is tried in turn and the first that
    // parses wins; no passphrase is passed.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(keyBytes, algorithm, QSsl::Pem);
        if (!key.isNull()) break;
    }
    if (key.isNull())
        throw refused(QStringLiteral("özel anahtar dosyasında şifresiz, PEM biçiminde bir anahtar "
                                     "yok: %1")
                          .arg(web.tlsKey));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setProtocol(QSsl::SecureProtocols);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // browsers bring no certificate
    return tls;
}
}  // namespace

// Members are destroyed in reverse declaration order, so the server and site go before the
// context, runner, stores and connection they refer to.
struct WebConsole::Parts {
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<SecretBox> secrets;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<TestMailRunner> testMail;
    std::unique_ptr<WebContext> context;
    std::unique_ptr<WebSite> site;
    std::unique_ptr<WebServer> server;
};

WebConsole::WebConsole(const AppConfig& config, ProgramState& state, ProgramControl& control,
                       Console& console, const Clock& clock)
    : config_(config), state_(state), control_(control), console_(console), clock_(clock) {
    thread_.setObjectName(QStringLiteral("web"));
}

WebConsole::~WebConsole() {
    stop();
}

WebConsole::Endpoint WebConsole::parseListen(const QString& listen) {
    Endpoint endpoint;
    const QString example =
        QStringLiteral(
            "[web] listen ADRES:PORT biçiminde olmalı (örneğin 127.0.0.1:8080 ya da [::1]:8080), "
            "yazılan: \"%1\"")
            .arg(listen);
    // The last colon separates the host from the port, so IPv6 addresses keep their inner colons:
    // "[::1]:8080" gives host "[::1]" and port 8080.
    const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
    // A leading colon, as in ":8080", or a missing colon leaves the host empty, and the value is
    // refused.
    QString host = colon > 0 ? listen.left(colon).trimmed() : QString();
    bool portOk = false;
    const uint port = colon > 0 ? listen.mid(colon + 1).trimmed().toUInt(&portOk) : 0;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        endpoint.address = QHostAddress(QHostAddress::LocalHost);
    else
        endpoint.address = QHostAddress(host);
    // Port 0 passes and lets the system choose; 70000 fails the range check, and "abc" fails
    // toUInt.
    if (host.isEmpty() || endpoint.address.isNull() || !portOk || port > 65535) {
        endpoint.error = example;
        return endpoint;
    }
    endpoint.port = quint16(port);
    return endpoint;
}

void WebConsole::start() {
    if (parts_) return;
    const WebConfig& web = config_.web;
    const Endpoint endpoint = parseListen(web.listen);
    if (!endpoint.error.isEmpty()) throw refused(endpoint.error);
    // Setting only one of the two is refused; leaving both empty means plain HTTP.
    if (web.tlsCert.isEmpty() != web.tlsKey.isEmpty())
        throw refused(QStringLiteral("[web] tls_cert ile tls_key birlikte yazılmalı."));
    https_ = !web.tlsCert.isEmpty();
    if (!https_ && !endpoint.address.isLoopback())
        throw refused(
            QStringLiteral("%1 yerel olmayan bir adres; ağa açık web konsolu yalnızca HTTPS ile "
                           "çalışır. Ayar dosyasının [web] bölümüne tls_cert ve tls_key (PEM "
                           "sertifika ve özel anahtar dosyaları) yazınız ya da 127.0.0.1 "
                           "dinleyiniz.")
                .arg(web.listen));
    QSslConfiguration tls;
    // The files are read before the thread starts, so bad certificate files cause a refusal with
    // no thread to tear down.
    if (https_) tls = tlsFrom(web);

    threadContext_ = new QObject;
    threadContext_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, threadContext_, &QObject::deleteLater);
    thread_.start();

    QString failure;
    quint16 port = 0;
    // This call blocks until the lambda has run on thread_, which is why the lambda can write
    // failure and port through references to these locals.
    QMetaObject::invokeMethod(
        threadContext_,
        [&] {
            auto parts = std::make_unique<Parts>();
            parts->dm = std::make_unique<TDM1>();
            // A failed connection is only written to the console; startup goes on without it.
            try {
                if (!parts->dm->connectTo(config_.database))
                    console_.KonsolaYaz(QStringLiteral("Web konsolu veritabanına bağlanamadı: %1")
                                            .arg(parts->dm->connectError()),
                                        Renk::Red);
            } catch (const std::exception& e) {
                console_.KonsolaYaz(QStringLiteral("Web konsolu veritabanına bağlanamadı: %1")
                                        .arg(AppError::of(e, AppError::Kind::Database).text()),
                                    Renk::Red);
            }
            parts->secrets = std::make_unique<SecretBox>(SecretBox::keyFileFor(config_.file));
            parts->settings = std::make_unique<SettingsStore>(*parts->dm, *parts->secrets);
            parts->testMail = std::make_unique<TestMailRunner>(config_, console_, clock_);
            parts->context.reset(new WebContext{config_, *parts->dm, *parts->settings, state_,
                                                control_, console_, clock_, *parts->testMail});
            parts->site = std::make_unique<WebSite>(*parts->context, https_);
            parts->server = std::make_unique<WebServer>(*parts->site);
            if (https_) parts->server->sslSetup(tls);
            // A result of 0 means failure; otherwise the bound port is passed out to port_.
            port = parts->server->listen(endpoint.address, endpoint.port);
            if (port == 0) {
                failure = QStringLiteral(
                              "%1 dinlenemiyor (port kullanımda ya da adres bu makinenin "
                              "değil).")
                              .arg(web.listen);
                // Returning here lets parts be destroyed on thread_, where its objects were made.
                return;
            }
            parts_ = std::move(parts);
        },
        Qt::BlockingQueuedConnection);
    // stop ends the thread that was started, so no thread is left running when start throws.
    if (!parts_) {
        stop();
        throw refused(failure);
    }
    port_ = port;
    QString host = endpoint.address.toString();
    if (endpoint.address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    console_.KonsolaYaz(QStringLiteral("Web konsolu %1://%2:%3 adresinde açıldı.")
                            .arg(https_ ? QStringLiteral("https") : QStringLiteral("http"), host)
                            .arg(port_),
                        Renk::Black);
    if (!QFile::exists(web.usersFile))
        console_.KonsolaYaz(QStringLiteral("Web konsolunun henüz kullanıcısı yok; eklemek için: "
                                           "zorirederer --web-user AD --role yonetici"),
                            Renk::Blue);
}

void WebConsole::stop() {
    // A console that was never started or is already stopped returns here, so the destructor's
    // call does nothing in that case.
    if (!thread_.isRunning()) return;
    QMetaObject::invokeMethod(
        threadContext_, [this] { parts_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    // threadContext_ was handed to deleteLater when the thread finished, so only the pointer is
    // cleared here.
    threadContext_ = nullptr;
    port_ = 0;
}
