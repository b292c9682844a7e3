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
    if (sd_watchdog_enabled(0, &us) > 0) watchdogIntervalUs_ = us;
#endif
}

namespace {
#ifdef ZR_HAVE_SYSTEMD
void notify(const QByteArray& text) {
    sd_notify(0, text.constData());
}

// A status line is one line, shown by systemctl status to anyone: no secret in it.
QByteArray statusLine(const QString& text) {
    QString s = SecretScrubber::scrub(text);
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QByteArrayLiteral("STATUS=") + s.toUtf8();
}
#endif
}  // namespace

void SystemdNotifier::ready(const QString& status) {
#ifdef ZR_HAVE_SYSTEMD
    notify(QByteArrayLiteral("READY=1\n") + statusLine(status));
    alive();
#else
    Q_UNUSED(status);
#endif
}

void SystemdNotifier::status(const QString& text) {
#ifdef ZR_HAVE_SYSTEMD
    notify(statusLine(text));
#else
    Q_UNUSED(text);
#endif
}

void SystemdNotifier::alive() {
#ifdef ZR_HAVE_SYSTEMD
    if (watchdogIntervalUs_ == 0) return;
    // The monotonic clock, so that a change of the wall clock neither floods nor starves it.
    const qint64 now = QDeadlineTimer::current().deadline();
    if (lastWatchdogMs_ >= 0 && now - lastWatchdogMs_ < qint64(watchdogIntervalUs_ / 2000)) return;
    lastWatchdogMs_ = now;
    notify(QByteArrayLiteral("WATCHDOG=1"));
#endif
}

void SystemdNotifier::stopping() {
#ifdef ZR_HAVE_SYSTEMD
    notify(QByteArrayLiteral("STOPPING=1"));
#endif
}

bool SystemdNotifier::goesToJournal(FILE* stream) {
#ifdef ZR_HAVE_SYSTEMD
    // "device:inode" of the stream systemd connected; a stream redirected elsewhere since (a
    // child's output into a file) no longer matches.
    const QList<QByteArray> parts = qgetenv("JOURNAL_STREAM").split(':');
    if (parts.size() != 2) return false;
    struct stat st {};
    if (::fstat(::fileno(stream), &st) != 0) return false;
    bool ok1 = false, ok2 = false;
    const qulonglong device = parts.at(0).toULongLong(&ok1);
    const qulonglong inode = parts.at(1).toULongLong(&ok2);
    return ok1 && ok2 && device == qulonglong(st.st_dev) && inode == qulonglong(st.st_ino);
#else
    Q_UNUSED(stream);
    return false;
#endif
}
