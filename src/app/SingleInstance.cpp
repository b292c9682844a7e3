#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include "os/Platform.h"

SingleInstance::SingleInstance(const QString& extraKey, QObject* parent)
    : QObject(parent), folder_(Os::runtimeDir()) {
    name_ = QStringLiteral("VELMARIS_ZORIREDERER-") + Os::userId();
    if (!extraKey.isEmpty()) {
        // The key may be a path; only a short digest of it goes into the name.
        const QByteArray digest =
            QCryptographicHash::hash(extraKey.toUtf8(), QCryptographicHash::Sha256).toHex();
        name_ += QLatin1Char('-') + QString::fromLatin1(digest.left(16));
    }
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* connection = server_.nextPendingConnection()) {
            connection->disconnectFromServer();
            connection->deleteLater();
            emit bringToFrontRequested();
        }
    });
}

SingleInstance::~SingleInstance() {
    server_.close();
    if (lock_) lock_->unlock();
}

QString SingleInstance::lockFile() const {
    return QDir(folder_).filePath(name_ + QStringLiteral(".lock"));
}

QString SingleInstance::socketName() const {
    return Os::localServerName(folder_, name_);
}

SingleInstance::State SingleInstance::claim() {
    if (lock_ && lock_->isLocked()) return State::First;
    lockError_.clear();
    lock_ = std::make_unique<QLockFile>(lockFile());
    // Only a lock whose process has ended is stale; a long-running instance never is.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        const QLockFile::LockError error = lock_->error();
        lock_.reset();
        // Only a lock held by a live process means another instance runs. Any other failure
        // (an unwritable or full folder) says nothing about other instances.
        if (error == QLockFile::LockFailedError) return State::OtherRunning;
        lockError_ =
            QStringLiteral("%1 oluşturulamadı: %2")
                .arg(QDir::toNativeSeparators(lockFile()),
                     error == QLockFile::PermissionError ? QStringLiteral("klasöre yazma izni yok")
                                                        : QStringLiteral("dosya yazılamadı"));
        return State::LockUnavailable;
    }
    QLocalServer::removeServer(socketName());
    // Without the socket this instance still runs alone; it just cannot be brought forward.
    server_.listen(socketName());
    return State::First;
}

bool SingleInstance::bringToFront() {
    QLocalSocket socket;
    socket.connectToServer(socketName());
    if (!socket.waitForConnected(2000)) return false;
    socket.write("1");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}
