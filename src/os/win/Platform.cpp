#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "os/Platform.h"

#include <io.h>
#include <windows.h>
#include <winsock2.h>

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

namespace {
// Set once the event loop has ended: closing the console or ending the session ends the process
// as soon as the handler returns, so the handler waits for the running check to finish first
// (as long as Windows lets it).
HANDLE loopEnded = nullptr;
volatile LONG stopArrived = 0;

// Runs on a thread of its own that Windows starts for the event; the quit is queued to the
// event loop, so a running check ends first.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            InterlockedExchange(&stopArrived, 1);
            // exit, not quit: quit does nothing before the main loop has started, and a box at
            // start-up runs a loop of its own that must end as well.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && loopEnded)
                WaitForSingleObject(loopEnded, INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}
}  // namespace

namespace Os {

QString userId() {
    wchar_t name[257] = {};
    DWORD length = 257;
    if (GetUserNameW(name, &length) && length > 1)
        return QString::fromWCharArray(name, int(length - 1));
    return qEnvironmentVariable("USERNAME");
}

int hardLinkCount(const QString& path) {
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return ok ? static_cast<int>(info.nNumberOfLinks) : 1;
}

QString runtimeDir() {
    // The temporary folder of Windows is under the user's own profile.
    return QDir::tempPath();
}

QString localServerName(const QString& dir, const QString& name) {
    Q_UNUSED(dir);
    return name;
}

bool isColourTerminal(FILE* stream) {
    if (!_isatty(_fileno(stream))) return false;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
    return SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool isTerminal(FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

// A new file takes the folder's access list on Windows; there is no owner to carry over.
bool keepOwner(int, const QString&) {
    return true;
}

bool setTerminalEcho(FILE* stream, bool on) {
    if (_isatty(_fileno(stream)) == 0) return false;
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode)) return false;
    mode = on ? (mode | ENABLE_ECHO_INPUT) : (mode & ~DWORD(ENABLE_ECHO_INPUT));
    return SetConsoleMode(console, mode) != 0;
}

void shutdownSocket(std::intptr_t socketHandle) {
    ::shutdown(static_cast<SOCKET>(socketHandle), SD_BOTH);
}

void quitOnStopRequest(QCoreApplication& app) {
    if (loopEnded) return;
    loopEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { SetEvent(loopEnded); });
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool stopRequested() {
    return InterlockedCompareExchange(&stopArrived, 0, 0) != 0;
}

void readTimeZoneOnce() {}

void adviseHugePages(void*, std::size_t) {
    // Large pages need a privilege an ordinary account does not hold; the hint is left out.
}

}  // namespace Os

#endif  // _WIN32
