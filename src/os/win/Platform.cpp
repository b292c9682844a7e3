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
HANDLE donguBitti = nullptr;
volatile LONG durdurmaGeldi = 0;

// Runs on a thread of its own that Windows starts for the event; the quit is queued to the
// event loop, so a running check ends first.
BOOL WINAPI konsolOlayi(DWORD olay) {
    switch (olay) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            InterlockedExchange(&durdurmaGeldi, 1);
            // exit, not quit: quit does nothing before the main loop has started, and a box at
            // start-up runs a loop of its own that must end as well.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            if (olay != CTRL_C_EVENT && olay != CTRL_BREAK_EVENT && donguBitti)
                WaitForSingleObject(donguBitti, INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}
}  // namespace

namespace Os {

QString kullaniciKimligi() {
    wchar_t ad[257] = {};
    DWORD uzunluk = 257;
    if (GetUserNameW(ad, &uzunluk) && uzunluk > 1)
        return QString::fromWCharArray(ad, int(uzunluk - 1));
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

QString calismaKlasoru() {
    // The temporary folder of Windows is under the user's own profile.
    return QDir::tempPath();
}

QString yerelSoketAdi(const QString& klasor, const QString& ad) {
    Q_UNUSED(klasor);
    return ad;
}

bool renkliTerminal(FILE* akis) {
    if (!_isatty(_fileno(akis))) return false;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(akis)));
    DWORD kip = 0;
    if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &kip)) return false;
    return SetConsoleMode(h, kip | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool terminalMi(FILE* akis) {
    return _isatty(_fileno(akis)) != 0;
}

void soketiKes(std::intptr_t soket) {
    ::shutdown(static_cast<SOCKET>(soket), SD_BOTH);
}

void durdurmaIstegindeCik(QCoreApplication& app) {
    if (donguBitti) return;
    donguBitti = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { SetEvent(donguBitti); });
    SetConsoleCtrlHandler(konsolOlayi, TRUE);
}

bool durdurmaIstendi() {
    return InterlockedCompareExchange(&durdurmaGeldi, 0, 0) != 0;
}

void saatDiliminiBirKezOku() {}

void buyukSayfalarIste(void*, std::size_t) {
    // Large pages need a privilege an ordinary account does not hold; the hint is left out.
}

}  // namespace Os

#endif  // _WIN32
