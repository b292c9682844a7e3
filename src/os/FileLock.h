#pragma once

#include <QString>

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
    // holder has it, or when the file cannot be opened (then hata() says why).
    bool dene();
    void birak();
    bool tutuluyor() const { return tutuluyor_; }
    QString hata() const { return hata_; }

private:
    QString path_;
    QString hata_;
    bool tutuluyor_ = false;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};
