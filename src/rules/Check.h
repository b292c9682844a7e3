#pragma once

#include <QString>

#include "rules/CheckLock.h"

class TDM1;
class Console;
class HourlyCap;
class DeadlineScan;
class MailQueue;

// One check: the last hour's count, then, when e-mail sending is on, the deadline scan and the
// outgoing queue. Errors that the scans do not handle themselves pass to the caller.
//
// Several workstations and a service may share one database: the whole check runs under the
// database's check lock, so that every notice and every queued mail goes out once. An instance
// that finds the lock taken says so on the console and skips this check; its countdown goes on.
class Check {
public:
    Check(const TDM1& dm, Console& console, HourlyCap& cap, DeadlineScan& scan, MailQueue& queue);

    void calistir();

    // The blue line of a check skipped because another instance holds the lock.
    static QString atlandiMetni();

private:
    const TDM1& dm_;
    Console& console_;
    HourlyCap& cap_;
    DeadlineScan& scan_;
    MailQueue& queue_;
    CheckLock kilit_;
};
