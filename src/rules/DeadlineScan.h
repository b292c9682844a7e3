#pragma once

class TDM1;
class Console;
class Clock;
class HourlyCap;
class MessagePlan;
class NoticeMail;

// Walks every open temporary-regime record; for each whose day count the plan names and the log
// has not seen, builds the balance list and hands it to the notice mail. Stops when the hourly
// cap is reached; the records it did not come to wait for the next check.
class DeadlineScan {
public:
    DeadlineScan(const TDM1& dm, Console& console, HourlyCap& cap, MessagePlan& plan,
                 NoticeMail& notice, const Clock& clock);

    // Database errors are not caught: they end the scan and pass to the check.
    void BeyannameKontrolEtMesajGonder();

private:
    const TDM1& dm_;
    Console& console_;
    HourlyCap& cap_;
    MessagePlan& plan_;
    NoticeMail& notice_;
    const Clock& clock_;
};
