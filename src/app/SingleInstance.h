#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

// At most one running instance per user (and per extra key, e.g. the settings file of a
// headless service). The first instance holds a lock file and listens on a local socket; a
// later start finds the lock taken and asks the first, through the socket, to come forward.
// The lock file is what decides: a socket left behind by a crashed run is removed and reused,
// and a lock whose process is gone counts as free.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& ekAnahtar = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Durum {
        Ilk,               // this is the first instance: it holds the lock and listens
        BaskasiCalisiyor,  // another instance holds the lock
        KilitKurulamadi,   // the lock file could not be made at all (see kilitHatasi())
    };
    // Takes the lock if it can and says how that went.
    Durum dene();
    // True when this is the first instance (it now holds the lock and listens).
    bool ilkMi() { return dene() == Durum::Ilk; }
    // Why the lock file could not be made, in Turkish, after KilitKurulamadi.
    QString kilitHatasi() const { return kilitHatasi_; }
    // From a later start: asks the running instance to come forward. False when it could not
    // be reached (it may still be starting); the later start ends all the same.
    bool oneGetir();

    // The per-user name of the lock and the socket, and where they are.
    QString name() const { return ad_; }
    QString kilitDosyasi() const;
    QString soketAdi() const;

signals:
    // A later start asked this instance to come forward.
    void oneGetirIstendi();

private:
    QString ad_;
    QString klasor_;
    QString kilitHatasi_;
    std::unique_ptr<QLockFile> kilit_;
    QLocalServer sunucu_;
};
