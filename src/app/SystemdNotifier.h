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
    void ready(const QString& status);
    // The status line systemctl status shows.
    void status(const QString& text);
    // Called at every tick of the countdown; keeps the watchdog alive at half its interval.
    void alive();
    // Before a clean stop.
    void stopping();

    // True when the stream goes straight to the journal (systemd says so in JOURNAL_STREAM):
    // the journal stamps every line itself and reads a "<N>" prefix as the line's priority.
    static bool goesToJournal(FILE* stream);

    // The journal's priorities for console lines: errors (red lines), notices (blue and green),
    // the rest information.
    enum class Priority { Error = 3, Warning = 5, Info = 6 };

private:
    quint64 watchdogIntervalUs_ = 0;  // 0: no watchdog
    qint64 lastWatchdogMs_ = -1;
};
