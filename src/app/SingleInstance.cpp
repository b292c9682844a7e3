#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include "os/Platform.h"

SingleInstance::SingleInstance(const QString& ekAnahtar, QObject* parent)
    : QObject(parent), klasor_(Os::runtimeDir()) {
    ad_ = QStringLiteral("VELMARIS_ZORIREDERER-") + Os::userId();
    if (!ekAnahtar.isEmpty()) {
        // The key may be a path; only a short digest of it goes into the name.
        const QByteArray ozet =
            QCryptographicHash::hash(ekAnahtar.toUtf8(), QCryptographicHash::Sha256).toHex();
        ad_ += QLatin1Char('-') + QString::fromLatin1(ozet.left(16));
    }
    sunucu_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&sunucu_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* connection = sunucu_.nextPendingConnection()) {
            connection->disconnectFromServer();
            connection->deleteLater();
            emit oneGetirIstendi();
        }
    });
}

SingleInstance::~SingleInstance() {
    sunucu_.close();
    if (kilit_) kilit_->unlock();
}

QString SingleInstance::kilitDosyasi() const {
    return QDir(klasor_).filePath(ad_ + QStringLiteral(".lock"));
}

QString SingleInstance::soketAdi() const {
    return Os::localServerName(klasor_, ad_);
}

SingleInstance::Durum SingleInstance::dene() {
    if (kilit_ && kilit_->isLocked()) return Durum::Ilk;
    kilitHatasi_.clear();
    kilit_ = std::make_unique<QLockFile>(kilitDosyasi());
    // Only a lock whose process has ended is stale; a long-running instance never is.
    kilit_->setStaleLockTime(0);
    if (!kilit_->tryLock(0)) {
        const QLockFile::LockError error = kilit_->error();
        kilit_.reset();
        // Only a lock held by a live process means another instance runs. Any other failure
        // (an unwritable or full folder) says nothing about other instances.
        if (error == QLockFile::LockFailedError) return Durum::BaskasiCalisiyor;
        kilitHatasi_ =
            QStringLiteral("%1 oluşturulamadı: %2")
                .arg(QDir::toNativeSeparators(kilitDosyasi()),
                     error == QLockFile::PermissionError ? QStringLiteral("klasöre yazma izni yok")
                                                        : QStringLiteral("dosya yazılamadı"));
        return Durum::KilitKurulamadi;
    }
    QLocalServer::removeServer(soketAdi());
    // Without the socket this instance still runs alone; it just cannot be brought forward.
    sunucu_.listen(soketAdi());
    return Durum::Ilk;
}

bool SingleInstance::oneGetir() {
    QLocalSocket soket;
    soket.connectToServer(soketAdi());
    if (!soket.waitForConnected(2000)) return false;
    soket.write("1");
    soket.waitForBytesWritten(1000);
    soket.disconnectFromServer();
    return true;
}
