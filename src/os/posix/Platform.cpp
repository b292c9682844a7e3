#ifndef _WIN32

#include "os/Platform.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <ctime>

namespace {
// A signal handler may only write to a pipe; the event loop reads the other end.
int sinyalBoru[2] = {-1, -1};
volatile std::sig_atomic_t durdurmaGeldi = 0;

void sinyalGeldi(int) {
    durdurmaGeldi = 1;
    const char c = 1;
    [[maybe_unused]] auto n = ::write(sinyalBoru[1], &c, 1);
}
}  // namespace

namespace Os {

QString kullaniciKimligi() {
    return QString::number(::getuid());
}

int hardLinkCount(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 1;
    return static_cast<int>(st.st_nlink);
}

QString calismaKlasoru() {
    QString klasor = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (klasor.isEmpty() || !QDir(klasor).exists()) klasor = QDir::tempPath();
    return klasor;
}

QString yerelSoketAdi(const QString& klasor, const QString& ad) {
    return QDir(klasor).filePath(ad + QStringLiteral(".sock"));
}

bool renkliTerminal(FILE* akis) {
    return ::isatty(::fileno(akis)) == 1;
}

bool terminalMi(FILE* akis) {
    return ::isatty(::fileno(akis)) == 1;
}

void soketiKes(std::intptr_t soket) {
    ::shutdown(static_cast<int>(soket), SHUT_RDWR);
}

void durdurmaIstegindeCik(QCoreApplication& app) {
    // Once per process: the handler and the pipe are the process's own.
    if (sinyalBoru[0] >= 0 || ::pipe(sinyalBoru) != 0) return;
    auto* notifier = new QSocketNotifier(sinyalBoru[0], QSocketNotifier::Read, &app);
    // The notifier fires only when an event loop runs again, that is after a running check.
    // The byte is taken, so that one request ends one round of loops. exit, not quit: quit does
    // nothing before the main loop has started, and a box at start-up (a missing settings file)
    // runs a loop of its own that must end as well.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] auto n = ::read(sinyalBoru[0], &c, 1);
        QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = sinyalGeldi;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

bool durdurmaIstendi() {
    return durdurmaGeldi != 0;
}

void saatDiliminiBirKezOku() {
    if (qEnvironmentVariableIsSet("TZ")) return;
    qputenv("TZ", ":/etc/localtime");
    ::tzset();
}

void buyukSayfalarIste(void* bas, std::size_t boyut) {
#ifdef MADV_HUGEPAGE
    const auto sayfa = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto ilk = (reinterpret_cast<std::uintptr_t>(bas) + sayfa - 1) & ~(sayfa - 1);
    const auto son = (reinterpret_cast<std::uintptr_t>(bas) + boyut) & ~(sayfa - 1);
    if (son > ilk) ::madvise(reinterpret_cast<void*>(ilk), son - ilk, MADV_HUGEPAGE);
#else
    (void)bas;
    (void)boyut;
#endif
}

}  // namespace Os

#endif  // !_WIN32
