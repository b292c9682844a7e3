#pragma once

#include <QString>
#include <exception>

#include "helpers/AppError.h"
#include "rules/CheckLock.h"
#include "rules/CheckOutcomes.h"

class CheckObserver;
class Clock;
class TDM1;
class Console;
class HourlyCap;
class DeadlineScan;
class MailQueue;
class CountingTransport;
struct SettingsRecord;

// One check: the last hour's count, then, when e-mail sending is on, the deadline scan and the
// outgoing queue. Errors that the scans do not handle themselves pass to the caller.
//
// A mail server that cannot be reached, or refuses the login, would refuse every further mail
// of the check the same way after its own time-out: the first such failure ends the sending of
// this check (scan and queue alike) with one red line, and what was not sent waits for the
// next check.
//
// Several workstations and a service may share one database: the whole check runs under the
// database's check lock, so that every notice and every queued mail goes out once. An instance
// that finds the lock taken says so on the console and skips this check; its countdown goes on.
class Check {
public:
    // settings is the settings record as it stands at each check (e-mail sending on or off).
    Check(TDM1& dm, Console& console, const SettingsRecord& settings, HourlyCap& cap,
          DeadlineScan& scan, MailQueue& queue, CountingTransport& tally, const Clock& clock);

    // Runs one check and records how it ended (CheckOutcomes), also when an error ends it.
    void run();

    // The kind of program whose checks these are, as --status names it: "hizmet", "tepsi",
    // "tek kontrol" or "demo".
    void setProgram(const QString& program) { outcomes_.setProgram(program); }

    // The kind stored with a failed check for an error that ended it ("veritabani", "dosya",
    // "baglanti", "kimlik", ...).
    static QString errorKind(const std::exception& e);
    // The same word for an error's kind alone, where only the kind has been kept (a check's
    // failure handed to another thread); a refusal's durability is not known then.
    static QString kindWord(AppError::Kind kind);

    // Makes the database connection again when the server has dropped it since the last check,
    // and says so on the console. Throws DatabaseError with the reason when it cannot.
    void refreshConnection();

    // The mails of the last run() that could not be sent.
    int unsentCount() const;

    // Told how each run() ended, as it is recorded; none by default. Set before the first run.
    void setObserver(CheckObserver* observer) { observer_ = observer; }

    // The blue line of a check skipped because another instance holds the lock.
    static QString skippedLine();

private:
    // The attachment folders killed drains left; what cannot be removed gets a red line.
    void removeLeftovers();
    // The red line for a check outcome the database would not take.
    void reportRecordFailure(const QString& reason);

    TDM1& dm_;
    Console& console_;
    const SettingsRecord& settings_;
    HourlyCap& cap_;
    DeadlineScan& scan_;
    MailQueue& queue_;
    CountingTransport& tally_;
    const Clock& clock_;
    CheckLock lock_;
    CheckOutcomes outcomes_;
    CheckObserver* observer_ = nullptr;
};
