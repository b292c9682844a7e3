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
    birak();
}

bool OsFileLock::dene() {
    if (tutuluyor_) return true;
    hata_.clear();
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
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
        // Held by another: ERROR_LOCK_VIOLATION. Anything else is a fault of its own.
        const DWORD kod = GetLastError();
        if (kod != ERROR_LOCK_VIOLATION)
            hata_ = QStringLiteral("Kilit dosyası kilitlenemedi: %1 (Windows hata kodu %2)")
                        .arg(QDir::toNativeSeparators(path_))
                        .arg(kod);
        CloseHandle(h);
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

#endif  // _WIN32
