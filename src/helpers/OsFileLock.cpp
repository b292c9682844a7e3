/*
 * Holds an exclusive lock on a file without waiting for it. On Windows the lock is LockFileEx on
 * the file's first byte; elsewhere it is flock. dene returns true while the lock is held, and
 * birak or the destructor releases it. The lock file is never deleted; only the lock is given up.
 */
#include "helpers/OsFileLock.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

OsFileLock::OsFileLock(const QString& path) : path_(path) {}

OsFileLock::~OsFileLock() {
    birak();
}

#ifdef Q_OS_WIN

bool OsFileLock::dene() {
    // A repeated dene while the lock is held succeeds without opening the file again.
    if (tutuluyor_) return true;
    hata_.clear();
    // OPEN_ALWAYS creates the file when it is missing. The share flags let other processes open
    // it, so only the byte lock keeps them out.
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path_).utf16()),
                           GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        hata_ = QStringLiteral("Kilit dosyası açılamadı: %1 (Windows hata kodu %2)")
                    .arg(QDir::toNativeSeparators(path_))
                    .arg(GetLastError());
        return false;
    }
    OVERLAPPED ov{};
    // Locks one byte at offset 0 and fails at once instead of waiting.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
        CloseHandle(h);
        // Every LockFileEx failure returns false with hata_ left empty.
        return false;
    }
    handle_ = h;
    tutuluyor_ = true;
    return true;
}

void OsFileLock::birak() {
    if (!tutuluyor_) return;
    OVERLAPPED ov{};
    UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &ov);
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    tutuluyor_ = false;
}

#else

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
    // The call is retried when a signal interrupts it.
    do {
        sonuc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (sonuc != 0 && errno == EINTR);
    if (sonuc != 0) {
        // EWOULDBLOCK means another holder has the lock, so hata_ stays empty; any other error is
        // given a text.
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
    // Releasing while not held does nothing, so an explicit birak followed by the destructor does
    // no harm.
    if (!tutuluyor_) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    tutuluyor_ = false;
}

#endif
