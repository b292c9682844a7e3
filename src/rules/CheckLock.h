#pragma once

#include <QString>
#include <memory>

class TDM1;
class OsFileByteLock;

// One check at a time per database, across every workstation and the service. The lock is
// kept by the database server itself (an application lock on SQL Server, an advisory lock on
// PostgreSQL), bound to the check's own connection, so it ends with that connection however
// the holder ends. A SQLite database lives on one machine: there an operating-system lock on
// one byte of the database file stands in, far from the bytes SQLite itself locks (its own
// write lock would block the programs that fill the queue for as long as the check sends). The
// lock belongs to the file, so every path that reaches it (a symbolic link, a hard link, another
// spelling) meets the same lock.
class CheckLock {
public:
    explicit CheckLock(const TDM1& dm);
    ~CheckLock();
    CheckLock(const CheckLock&) = delete;
    CheckLock& operator=(const CheckLock&) = delete;

    // Takes the lock without waiting. False when another instance holds it. Throws
    // DatabaseError when the server cannot be asked, std::runtime_error when the lock file
    // cannot be opened.
    bool tryLock();
    // Gives it back; harmless when not held. A connection that broke meanwhile has dropped the
    // server's lock already, so failures here are not reported.
    void unlock();

private:
    const TDM1& dm_;
    std::unique_ptr<OsFileByteLock> fileLock_;
    bool held_ = false;
};
