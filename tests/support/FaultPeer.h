#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "data/DataModule.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"

// tests/peers/smtp_fault_peer.py on a free loopback port, stopped with the object.
class FaultPeer {
public:
    explicit FaultPeer(const QString& fault) {
        process_.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(ZR_TEST_PEERS_DIR "/smtp_fault_peer.py"), dir_.path(), fault});
        if (!process_.waitForStarted(30000)) return;
        while (!process_.canReadLine() && process_.waitForReadyRead(30000)) {
        }
        port_ = quint16(process_.readLine().trimmed().toUInt());
    }
    ~FaultPeer() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    quint16 port() const { return port_; }
    // The fault of every connection from now on.
    bool setFault(const QString& fault) {
        QFile f(dir_.filePath(QStringLiteral("fault")));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               f.write(fault.toUtf8()) == fault.toUtf8().size();
    }

    // Takes an XOAUTH2/OAUTHBEARER login only with a token listed in tokenFile (the OAuth2
    // peer's) and only for user.
    bool setBearer(const QString& tokenFile, const QString& user) {
        QFile f(dir_.filePath(QStringLiteral("bearer")));
        const QByteArray b = (tokenFile + QLatin1Char('\n') + user + QLatin1Char('\n')).toUtf8();
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size();
    }
    // "N ok" or "N refused" per bearer login.
    QStringList bearerLogins() const { return lines(QStringLiteral("auth")); }

    QStringList lines(const QString& name) const {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        for (const QByteArray& l : f.readAll().split('\n'))
            if (!l.isEmpty()) out << QString::fromUtf8(l);
        return out;
    }
    int connections() const { return int(lines(QStringLiteral("connections")).size()); }
    QStringList commands() const { return lines(QStringLiteral("commands")); }
    int accepted() const { return int(lines(QStringLiteral("accepted")).size()); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

// Saves the settings row that points the program of settings file `ini` at a peer on `port`:
// sending on, the test account, and its password protected with the key beside `ini`.
inline void saveFaultPeerSettings(TDM1& dm, const QString& ini, quint16 port,
                                      const QString& password) {
    SecretBox secretBox(SecretBox::keyFileFor(ini));
    SettingsStore settings(dm, secretBox);
    settings.AyarlariGetir();
    SettingsRecord record = settings.record();
    record.msj_ePostaAcik = true;
    record.msj_ePostaSunucuAdi = QStringLiteral("127.0.0.1");
    record.msj_ePostaSunucuPort = port;
    record.msj_ePostaHesapAdi = QStringLiteral("gonderen@ornek-gumruk.com.tr");
    record.msj_ePostaSifre = password;
    settings.AyarlariKaydet(record);
}
