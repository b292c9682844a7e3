#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
QString kullaniciKimligi() {
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

// The user's private runtime folder where there is one; the temporary folder otherwise (the
// user id in the name keeps users apart there).
QString calismaKlasoru() {
    QString klasor = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (klasor.isEmpty() || !QDir(klasor).exists()) klasor = QDir::tempPath();
    return klasor;
}
}  // namespace

SingleInstance::SingleInstance(const QString& ekAnahtar, QObject* parent)
    : QObject(parent), klasor_(calismaKlasoru()) {
    ad_ = QStringLiteral("VELMARIS_ZORIREDERER-") + kullaniciKimligi();
    if (!ekAnahtar.isEmpty()) {
        // The key may be a path; only a short digest of it goes into the name.
        const QByteArray ozet =
            QCryptographicHash::hash(ekAnahtar.toUtf8(), QCryptographicHash::Sha256).toHex();
        ad_ += QLatin1Char('-') + QString::fromLatin1(ozet.left(16));
    }
    sunucu_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&sunucu_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* baglanti = sunucu_.nextPendingConnection()) {
            baglanti->disconnectFromServer();
            baglanti->deleteLater();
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
#ifdef Q_OS_UNIX
    // Beside the lock, in the user's own folder rather than the shared temporary folder.
    return QDir(klasor_).filePath(ad_ + QStringLiteral(".sock"));
#else
    return ad_;  // a pipe name
#endif
}

SingleInstance::Durum SingleInstance::dene() {
    if (kilit_ && kilit_->isLocked()) return Durum::Ilk;
    kilitHatasi_.clear();
    kilit_ = std::make_unique<QLockFile>(kilitDosyasi());
    // Only a lock whose process has ended is stale; a long-running instance never is.
    kilit_->setStaleLockTime(0);
    if (!kilit_->tryLock(0)) {
        const QLockFile::LockError hata = kilit_->error();
        kilit_.reset();
        // Only a lock held by a live process means another instance runs. Any other failure
        // (an unwritable or full folder) says nothing about other instances.
        if (hata == QLockFile::LockFailedError) return Durum::BaskasiCalisiyor;
        kilitHatasi_ =
            QStringLiteral("%1 oluşturulamadı: %2")
                .arg(QDir::toNativeSeparators(kilitDosyasi()),
                     hata == QLockFile::PermissionError ? QStringLiteral("klasöre yazma izni yok")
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
