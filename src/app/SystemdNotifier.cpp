#include "app/SystemdNotifier.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QStringList>

#include "helpers/SecretScrubber.h"

#ifdef ZR_HAVE_SYSTEMD
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#endif

SystemdNotifier::SystemdNotifier() {
#ifdef ZR_HAVE_SYSTEMD
    uint64_t us = 0;
    if (sd_watchdog_enabled(0, &us) > 0) bekciAraligiUs_ = us;
#endif
}

namespace {
#ifdef ZR_HAVE_SYSTEMD
void bildir(const QByteArray& text) {
    sd_notify(0, text.constData());
}

// A status line is one line, shown by systemctl status to anyone: no secret in it.
QByteArray durumSatiri(const QString& text) {
    QString s = SecretScrubber::scrub(text);
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QByteArrayLiteral("STATUS=") + s.toUtf8();
}
#endif
}  // namespace

void SystemdNotifier::hazir(const QString& durum) {
#ifdef ZR_HAVE_SYSTEMD
    bildir(QByteArrayLiteral("READY=1\n") + durumSatiri(durum));
    canliyim();
#else
    Q_UNUSED(durum);
#endif
}

void SystemdNotifier::durum(const QString& text) {
#ifdef ZR_HAVE_SYSTEMD
    bildir(durumSatiri(text));
#else
    Q_UNUSED(text);
#endif
}

void SystemdNotifier::canliyim() {
#ifdef ZR_HAVE_SYSTEMD
    if (bekciAraligiUs_ == 0) return;
    // The monotonic clock, so that a change of the wall clock neither floods nor starves it.
    const qint64 simdi = QDeadlineTimer::current().deadline();
    if (sonBekciMs_ >= 0 && simdi - sonBekciMs_ < qint64(bekciAraligiUs_ / 2000)) return;
    sonBekciMs_ = simdi;
    bildir(QByteArrayLiteral("WATCHDOG=1"));
#endif
}

void SystemdNotifier::duruyor() {
#ifdef ZR_HAVE_SYSTEMD
    bildir(QByteArrayLiteral("STOPPING=1"));
#endif
}

bool SystemdNotifier::journalaGidiyor(FILE* akis) {
#ifdef ZR_HAVE_SYSTEMD
    // "device:inode" of the stream systemd connected; a stream redirected elsewhere since (a
    // child's output into a file) no longer matches.
    const QList<QByteArray> parcalar = qgetenv("JOURNAL_STREAM").split(':');
    if (parcalar.size() != 2) return false;
    struct stat st {};
    if (::fstat(::fileno(akis), &st) != 0) return false;
    bool ok1 = false, ok2 = false;
    const qulonglong aygit = parcalar.at(0).toULongLong(&ok1);
    const qulonglong dugum = parcalar.at(1).toULongLong(&ok2);
    return ok1 && ok2 && aygit == qulonglong(st.st_dev) && dugum == qulonglong(st.st_ino);
#else
    Q_UNUSED(akis);
    return false;
#endif
}
