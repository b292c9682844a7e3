#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

// tests/peers/oauth_peer.py on a free loopback port, stopped with the object: an OAuth2
// provider that issues, rotates, expires and revokes tokens, and answers the device flow.
class OAuthPeer {
public:
    static constexpr const char* kClientId = "zr-istemci";
    static constexpr const char* kClientSecret = "zr-sir-0123456789";

    explicit OAuthPeer(const QJsonObject& config = {}) {
        setConfig(config);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(ZR_TEST_PEERS_DIR "/oauth_peer.py"), dir_.path()});
        if (!process_.waitForStarted(30000)) return;
        while (!process_.canReadLine() && process_.waitForReadyRead(30000)) {
        }
        port_ = quint16(process_.readLine().trimmed().toUInt());
    }
    ~OAuthPeer() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    bool ok() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(path);
    }
    // Read at every request: the tests change it between sends.
    bool setConfig(const QJsonObject& config) {
        QFile f(dir_.filePath(QStringLiteral("config.json")));
        const QByteArray b = QJsonDocument(config).toJson();
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size();
    }
    // The file of current access tokens, for the SMTP fault peer.
    QString tokenFile() const { return dir_.filePath(QStringLiteral("tokens.json")); }

    // Makes every access token expired (or revokes every token) and waits until it is done.
    bool expireAll() { return control(QStringLiteral("expire")); }
    bool revokeAll() { return control(QStringLiteral("revoke")); }

    QStringList lines(const QString& name) const {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        for (const QByteArray& l : f.readAll().split('\n'))
            if (!l.isEmpty()) out << QString::fromUtf8(l);
        return out;
    }
    // "GRANT RESULT" per token request, in order.
    QStringList requests() const { return lines(QStringLiteral("requests")); }
    // The refresh tokens good now.
    QStringList goodRefreshTokens() const { return lines(QStringLiteral("refresh")); }

private:
    bool control(const QString& name) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.close();
        const QDeadlineTimer deadline(10000);
        while (QFile::exists(path) && !deadline.hasExpired()) QThread::msleep(20);
        return !QFile::exists(path);
    }

    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};
