#pragma once

#include <QString>
#include <cstdio>

// The service's side of the conversation with systemd (a unit of Type=notify): ready once the
// checks are running, a watchdog kept alive by the check cycle's countdown (a check that hangs
// stops the countdown, and systemd restarts the service), and a status line with the last
// check. Where the program is built without libsystemd, or not started by systemd, every call
// does nothing.
class SystemdNotifier {
public:
    SystemdNotifier();

    // READY=1 with the first status line.
    void hazir(const QString& durum);
    // The status line systemctl status shows.
    void durum(const QString& text);
    // Called at every tick of the countdown; keeps the watchdog alive at half its interval.
    void canliyim();
    // Before a clean stop.
    void duruyor();

    // True when the stream goes straight to the journal (systemd says so in JOURNAL_STREAM):
    // the journal stamps every line itself and reads a "<N>" prefix as the line's priority.
    static bool journalaGidiyor(FILE* akis);

    // The journal's priorities for console lines: errors (red lines), notices (blue and green),
    // the rest information.
    enum class Oncelik { Error = 3, Uyari = 5, Bilgi = 6 };

private:
    quint64 bekciAraligiUs_ = 0;  // 0: no watchdog
    qint64 sonBekciMs_ = -1;
};
