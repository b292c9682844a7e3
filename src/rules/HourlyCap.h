#pragma once

#include <QString>

class Console;
class MessagePlan;
class SettingsInput;
class TDM1;

// The hourly sending cap, counted in recipient addresses over the sent-message log of the last
// hour on the database server's clock. The scans test it before every record they would send for
// and stop once it is reached; the check cycle only shows the count.
//
// The scans keep the count in memory: read once when they start, raised by the addresses of
// every log row written through the plan, and read again from the log whenever it comes within
// a tenth of the cap (at least 10 addresses), so the mails of other workstations and rows
// leaving the hour are seen before any stop decision is made.
class HourlyCap {
public:
    HourlyCap(const TDM1& dm, Console& console, SettingsInput& input);

    // GidenMesajSayisi: the addresses mailed in the last hour. True when that count has reached
    // the cap (count >= cap): nothing more may be sent. The cap is read from the settings input
    // at every call. DatabaseError passes to the caller.
    bool SonBirSaatteFazlaMesajVar(int& GidenMesajSayisi);

    // Starts a kept count for one scan or drain: reads the log now and listens to the log rows
    // the plan writes from here on. DatabaseError passes to the caller.
    void start(MessagePlan& plan);
    // The decision of SonBirSaatteFazlaMesajVar made on the kept count; the log is read again
    // near the cap, or always when reread is set.
    bool capReached(int& GidenMesajSayisi, bool reread = false);
    // True when capReached would decide from the kept count alone that the cap is not reached,
    // even with `pendingAddresses` more addresses counted: mails handed over whose log rows are
    // still to be written. False also before the count was first read.
    bool openByKeptCount(int pendingAddresses) const;

    // The three console lines a scan writes when it stops at the cap.
    void writeCapReport(int GidenMesajSayisi);

    // The cap the input text gives: blank or not a whole number gives the default cap.
    static int parseCap(const QString& text);
    // The non-blank comma-separated parts of one KIMEGITTI text.
    static int addressCount(const QString& sentTo);

private:
    const TDM1& dm_;
    Console& console_;
    SettingsInput& input_;
    // The kept count (64 bits: a huge cap plus the margin must not overflow).
    qint64 kept_ = 0;
    bool read_ = false;
};
