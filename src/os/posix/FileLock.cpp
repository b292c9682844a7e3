// The POSIX side of the file locks: flock() on a lock file, and open-file-description locks on
// one byte of a file, on descriptors that end with the process.
#ifndef _WIN32

#include "os/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

OsFileLock::OsFileLock(const QString& path) : path_(path) {}

OsFileLock::~OsFileLock() {
    unlock();
}

bool OsFileLock::tryLock() {
    if (held_) return true;
    error_.clear();
    // flock() belongs to the open file, not to the process as fcntl() locks do: a second open
    // in the same process is refused as well, and closing some other descriptor of the file
    // does not drop it.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = QStringLiteral("Kilit dosyası açılamadı: %1 (%2)")
                    .arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno != EWOULDBLOCK)
            error_ = QStringLiteral("Kilit dosyası kilitlenemedi: %1 (%2)")
                        .arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    fd_ = fd;
    held_ = true;
    return true;
}

void OsFileLock::unlock() {
    if (!held_) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    held_ = false;
}

#endif  // !_WIN32

#ifndef _WIN32

#include <sys/stat.h>

#include <QMutex>
#include <QSet>
#include <map>
#include <tuple>
#include <utility>

namespace {

struct FileKey {
    quint64 device;
    quint64 inode;
    bool operator<(const FileKey& o) const {
        return std::tie(device, inode) < std::tie(o.device, o.inode);
    }
};

// One descriptor per file for the life of the process, and the bytes locked in this process.
struct ByteLockRegistry {
    QMutex mutex;
    std::map<FileKey, int> descriptors;
    std::map<FileKey, QSet<qint64>> heldBytes;
};

ByteLockRegistry& registry() {
    static ByteLockRegistry r;
    return r;
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

OsFileByteLock::OsFileByteLock(const QString& path, qint64 offset) : path_(path), offset_(offset) {}

OsFileByteLock::~OsFileByteLock() {
    unlock();
}

bool OsFileByteLock::tryLock() {
    if (held_) return true;
    error_.clear();
    const QByteArray name = QFile::encodeName(path_);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        error_ = QStringLiteral("Kilitlenecek dosya okunamadı: %1 (%2)").arg(path_, errnoText());
        return false;
    }
    const FileKey key{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
    ByteLockRegistry& r = registry();
    QMutexLocker guard(&r.mutex);
    QSet<qint64>& held = r.heldBytes[key];
    // Held by another object of this process: the kernel would not tell, the lock being this
    // process's own open file description.
    if (held.contains(offset_)) return false;
    auto found = r.descriptors.find(key);
    if (found == r.descriptors.end()) {
        const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            error_ =
                QStringLiteral("Kilitlenecek dosya açılamadı: %1 (%2)").arg(path_, errnoText());
            return false;
        }
        struct stat opened {};
        // The path may have been replaced between the two looks: the descriptor decides.
        if (::fstat(fd, &opened) != 0 || static_cast<quint64>(opened.st_dev) != key.device ||
            static_cast<quint64>(opened.st_ino) != key.inode) {
            ::close(fd);
            error_ = QStringLiteral("Kilitlenecek dosya açılırken değişti: %1").arg(path_);
            return false;
        }
        found = r.descriptors.emplace(key, fd).first;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset_);
    lock.l_len = 1;
    int result;
    do {
        result = ::fcntl(found->second, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno != EAGAIN && errno != EACCES)
            error_ = QStringLiteral("Dosya kilitlenemedi: %1 (%2)").arg(path_, errnoText());
        return false;
    }
    held.insert(offset_);
    device_ = key.device;
    inode_ = key.inode;
    handle_ = found->second;
    held_ = true;
    return true;
}

void OsFileByteLock::unlock() {
    if (!held_) return;
    ByteLockRegistry& r = registry();
    QMutexLocker guard(&r.mutex);
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset_);
    lock.l_len = 1;
    ::fcntl(static_cast<int>(handle_), F_OFD_SETLK, &lock);
    r.heldBytes[FileKey{device_, inode_}].remove(offset_);
    held_ = false;
    handle_ = -1;
}

#endif  // !_WIN32
