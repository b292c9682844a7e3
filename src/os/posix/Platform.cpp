#ifndef _WIN32

#include "os/Platform.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <ctime>

namespace {
// A signal handler may only write to a pipe; the event loop reads the other end.
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t stopArrived = 0;

void onSignal(int) {
    stopArrived = 1;
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}
}  // namespace

namespace Os {

QString userId() {
    return QString::number(::getuid());
}

int hardLinkCount(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 1;
    return static_cast<int>(st.st_nlink);
}

QString runtimeDir() {
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::tempPath();
    return dir;
}

QString localServerName(const QString& dir, const QString& name) {
    return QDir(dir).filePath(name + QStringLiteral(".sock"));
}

bool isColourTerminal(FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

bool isTerminal(FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

bool setTerminalEcho(FILE* stream, bool on) {
    const int fd = ::fileno(stream);
    termios mode{};
    if (::isatty(fd) != 1 || ::tcgetattr(fd, &mode) != 0) return false;
    if (on)
        mode.c_lflag |= ECHO;
    else
        mode.c_lflag &= ~tcflag_t(ECHO);
    return ::tcsetattr(fd, TCSAFLUSH, &mode) == 0;
}

bool keepOwner(int fd, const QString& original) {
    struct stat old {};
    if (::stat(QFile::encodeName(original).constData(), &old) != 0) return true;
    struct stat now {};
    if (::fstat(fd, &now) != 0) return false;
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
    // Only root can give a file away; another user's new file simply stays theirs.
    if (::geteuid() != 0) return true;
    return ::fchown(fd, old.st_uid, old.st_gid) == 0;
}

void shutdownSocket(std::intptr_t socketHandle) {
    ::shutdown(static_cast<int>(socketHandle), SHUT_RDWR);
}

void quitOnStopRequest(QCoreApplication& app) {
    // Once per process: the handler and the pipe are the process's own.
    if (signalPipe[0] >= 0 || ::pipe(signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    // The notifier fires only when an event loop runs again, that is after a running check.
    // The byte is taken, so that one request ends one round of loops. exit, not quit: quit does
    // nothing before the main loop has started, and a box at start-up (a missing settings file)
    // runs a loop of its own that must end as well.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &c, 1);
        QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

bool stopRequested() {
    return stopArrived != 0;
}

void readTimeZoneOnce() {
    if (qEnvironmentVariableIsSet("TZ")) return;
    qputenv("TZ", ":/etc/localtime");
    ::tzset();
}

void adviseHugePages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace Os

#endif  // !_WIN32
