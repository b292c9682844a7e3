#pragma once

class TDM1;
class Console;
class HourlyCap;
class DeadlineScan;
class MailQueue;

// One check: the last hour's count, then, when e-mail sending is on, the deadline scan and the
// outgoing queue. Errors that the scans do not handle themselves pass to the caller.
class Check {
public:
    Check(const TDM1& dm, Console& console, HourlyCap& cap, DeadlineScan& scan, MailQueue& queue);

    void calistir();

private:
    const TDM1& dm_;
    Console& console_;
    HourlyCap& cap_;
    DeadlineScan& scan_;
    MailQueue& queue_;
};
