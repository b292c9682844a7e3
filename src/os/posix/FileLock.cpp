// The POSIX side of the file lock: flock() on a descriptor that ends with the process.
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
    birak();
}

bool OsFileLock::dene() {
    if (tutuluyor_) return true;
    hata_.clear();
    // flock() belongs to the open file, not to the process as fcntl() locks do: a second open
    // in the same process is refused as well, and closing some other descriptor of the file
    // does not drop it.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        hata_ = QStringLiteral("Kilit dosyası açılamadı: %1 (%2)")
                    .arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    int sonuc;
    do {
        sonuc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (sonuc != 0 && errno == EINTR);
    if (sonuc != 0) {
        if (errno != EWOULDBLOCK)
            hata_ = QStringLiteral("Kilit dosyası kilitlenemedi: %1 (%2)")
                        .arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    fd_ = fd;
    tutuluyor_ = true;
    return true;
}

void OsFileLock::birak() {
    if (!tutuluyor_) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    tutuluyor_ = false;
}

#endif  // !_WIN32
