#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QThread>
#include <algorithm>

// An exclusive lock on a file that the operating system keeps: flock() on POSIX, LockFileEx()
// on Windows. Unlike a lock file that only records its owner, it ends with the process that
// holds it, however that process ends, so a crashed holder never blocks anyone. Two objects of
// one process on the same file exclude each other too.
class OsFileLock {
public:
    explicit OsFileLock(const QString& path);
    ~OsFileLock();
    OsFileLock(const OsFileLock&) = delete;
    OsFileLock& operator=(const OsFileLock&) = delete;

    // Takes the lock without waiting; creates the file when it is missing. False when another
    // holder has it, or when the file cannot be opened (then error() says why).
    bool tryLock();
    void unlock();
    bool held() const { return held_; }
    QString error() const { return error_; }

private:
    QString path_;
    QString error_;
    bool held_ = false;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// An exclusive lock on one byte of an existing file, at an offset nobody reads or writes: it
// belongs to the file itself, not to the path it was reached by, so a symbolic link, a hard
// link or any other spelling of the path meets the same lock. It ends with the process that
// holds it, however that process ends, and two objects of one process on the same file and
// byte exclude each other too.
//
// The file may be one another library of the process has open with locks of its own (a SQLite
// database): those are left alone. Closing a descriptor of a file drops every POSIX record lock
// the process holds on it, so the descriptor this lock opens stays open until the process ends
// (one per file, shared by every lock on it); its own lock is an open-file-description lock,
// which closing other descriptors does not drop.
class OsFileByteLock {
public:
    // offset: the byte locked; far beyond any real content (see kCheckByte).
    OsFileByteLock(const QString& path, qint64 offset);
    ~OsFileByteLock();
    OsFileByteLock(const OsFileByteLock&) = delete;
    OsFileByteLock& operator=(const OsFileByteLock&) = delete;

    // Bytes used by the program: far past the end of any database, and past the bytes SQLite
    // locks (at one gigabyte), so that they never meet SQLite's own locks or its reads.
    static constexpr qint64 kCheckByte = qint64(1) << 62;
    static constexpr qint64 kUpgradeByte = kCheckByte + 1;

    // Takes the lock without waiting; the file must exist. False when another holder has it,
    // or when the file cannot be opened or locked (then error() says why).
    bool tryLock();
    // Tries again every tenth of a second until the lock is taken, an error occurs or timeoutMs
    // have passed.
    bool lockWithin(int timeoutMs);
    void unlock();
    bool held() const { return held_; }
    QString error() const { return error_; }

private:
    QString path_;
    qint64 offset_;
    QString error_;
    bool held_ = false;
    // The file's identity and the shared descriptor while held.
    quint64 device_ = 0;
    quint64 inode_ = 0;
    qintptr handle_ = -1;
};

inline bool OsFileByteLock::lockWithin(int timeoutMs) {
    const QDeadlineTimer deadline(std::max(0, timeoutMs));
    for (;;) {
        if (tryLock()) return true;
        if (!error_.isEmpty() || deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
}
