// The Windows side of the file lock: LockFileEx() on a handle that ends with the process.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "os/FileLock.h"

#include <windows.h>

#include <QDir>

OsFileLock::OsFileLock(const QString& path) : path_(path) {}

OsFileLock::~OsFileLock() {
    unlock();
}

// OPEN_ALWAYS creates a missing file. The handle stays open while the lock is held, so the lock
// ends with unlock() or with the process.
bool OsFileLock::tryLock() {
    if (held_) return true;
    error_.clear();
    // Reading and writing are shared, so a second open is not refused; only LockFileEx decides who
    // holds the lock.
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path_).utf16()),
                           GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error_ = QStringLiteral("Kilit dosyası açılamadı: %1 (Windows hata kodu %2)")
                    .arg(QDir::toNativeSeparators(path_))
                    .arg(GetLastError());
        return false;
    }
    OVERLAPPED ov{};
    // The zeroed OVERLAPPED locks one byte at offset 0. FAIL_IMMEDIATELY returns at once instead
    // of waiting for the holder.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
        // Held by another: ERROR_LOCK_VIOLATION. Anything else is a fault of its own.
        const DWORD code = GetLastError();
        if (code != ERROR_LOCK_VIOLATION)
            error_ = QStringLiteral("Kilit dosyası kilitlenemedi: %1 (Windows hata kodu %2)")
                        .arg(QDir::toNativeSeparators(path_))
                        .arg(code);
        // On any failure the handle is closed, so a failed try leaves nothing open.
        CloseHandle(h);
        return false;
    }
    handle_ = h;
    held_ = true;
    return true;
}

void OsFileLock::unlock() {
    if (!held_) return;
    OVERLAPPED ov{};
    // The same single byte at offset 0 is released before the handle is closed.
    UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &ov);
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    held_ = false;
}

#endif  // _WIN32

#ifdef _WIN32

#include <QMutex>
#include <QSet>
#include <map>
#include <tuple>

namespace {

struct FileKey {
    quint64 volume;
    quint64 index;
    bool operator<(const FileKey& o) const {
        return std::tie(volume, index) < std::tie(o.volume, o.index);
    }
};

// One handle per file for the life of the process, and the bytes locked in this process.
struct ByteLockRegistry {
    QMutex mutex;
    std::map<FileKey, HANDLE> handles;
    std::map<FileKey, QSet<qint64>> heldBytes;
};

ByteLockRegistry& registry() {
    static ByteLockRegistry r;
    return r;
}

}  // namespace

OsFileByteLock::OsFileByteLock(const QString& path, qint64 offset) : path_(path), offset_(offset) {}

OsFileByteLock::~OsFileByteLock() {
    unlock();
}

bool OsFileByteLock::tryLock() {
    if (held_) return true;
    error_.clear();
    // The file's identity is its volume and file index, whatever name reached it.
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path_).utf16()),
                           GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error_ = QStringLiteral("Kilitlenecek dosya açılamadı: %1 (Windows hata kodu %2)")
                     .arg(QDir::toNativeSeparators(path_))
                     .arg(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        error_ = QStringLiteral("Kilitlenecek dosya okunamadı: %1 (Windows hata kodu %2)")
                     .arg(QDir::toNativeSeparators(path_))
                     .arg(GetLastError());
        CloseHandle(h);
        return false;
    }
    // The index is built from its two halves: with high 1 and low 5 it is 0x100000005.
    const FileKey key{info.dwVolumeSerialNumber,
                      (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    ByteLockRegistry& r = registry();
    QMutexLocker guard(&r.mutex);
    // operator[] makes an empty set on the first lock of a file.
    QSet<qint64>& held = r.heldBytes[key];
    auto found = r.handles.find(key);
    // The first handle of a file stays in the registry, and this code never closes it. Later opens
    // close their own handle, so every byte lock on the file goes through that one handle.
    if (found == r.handles.end())
        found = r.handles.emplace(key, h).first;
    else
        CloseHandle(h);  // a handle of this file is kept already; Windows locks are not dropped
    // A byte held by another object of this process returns false with error_ empty, as a lock
    // held elsewhere does. lockWithin therefore keeps trying.
    if (held.contains(offset_)) return false;
    OVERLAPPED ov{};
    // The 64-bit offset is split in two halves. kCheckByte (2^62) gives Offset 0 and OffsetHigh
    // 0x40000000; kUpgradeByte gives Offset 1 with the same high half.
    ov.Offset = static_cast<DWORD>(offset_ & 0xFFFFFFFF);
    ov.OffsetHigh = static_cast<DWORD>(quint64(offset_) >> 32);
    if (!LockFileEx(found->second, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &ov)) {
        const DWORD code = GetLastError();
        // ERROR_LOCK_VIOLATION means another holder has the byte, and error_ stays empty. Any
        // other code sets error_, which makes lockWithin stop.
        if (code != ERROR_LOCK_VIOLATION)
            error_ = QStringLiteral("Dosya kilitlenemedi: %1 (Windows hata kodu %2)")
                         .arg(QDir::toNativeSeparators(path_))
                         .arg(code);
        return false;
    }
    held.insert(offset_);
    // The file's identity is kept so that unlock() finds its registry entry without opening the
    // file again.
    device_ = key.volume;
    inode_ = key.index;
    handle_ = reinterpret_cast<qintptr>(found->second);
    held_ = true;
    return true;
}

void OsFileByteLock::unlock() {
    if (!held_) return;
    ByteLockRegistry& r = registry();
    QMutexLocker guard(&r.mutex);
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(offset_ & 0xFFFFFFFF);
    ov.OffsetHigh = static_cast<DWORD>(quint64(offset_) >> 32);
    // handle_ is the registry's shared handle. It is only unlocked here, not closed, since other
    // locks on the file may still use it.
    UnlockFileEx(reinterpret_cast<HANDLE>(handle_), 0, 1, 0, &ov);
    r.heldBytes[FileKey{device_, inode_}].remove(offset_);
    held_ = false;
    handle_ = -1;
}

#endif  // _WIN32
