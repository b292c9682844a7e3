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
    explicit SingleInstance(const QString& extraKey = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class State {
        First,               // this is the first instance: it holds the lock and listens
        OtherRunning,  // another instance holds the lock
        LockUnavailable,   // the lock file could not be made at all (see lockError())
    };
    // Takes the lock if it can and says how that went.
    State claim();
    // True when this is the first instance (it now holds the lock and listens).
    bool isFirst() { return claim() == State::First; }
    // Why the lock file could not be made, in Turkish, after LockUnavailable.
    QString lockError() const { return lockError_; }
    // From a later start: asks the running instance to come forward. False when it could not
    // be reached (it may still be starting); the later start ends all the same.
    bool bringToFront();

    // The per-user name of the lock and the socket, and where they are.
    QString name() const { return name_; }
    QString lockFile() const;
    QString socketName() const;

signals:
    // A later start asked this instance to come forward.
    void bringToFrontRequested();

private:
    QString name_;
    QString folder_;
    QString lockError_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};
