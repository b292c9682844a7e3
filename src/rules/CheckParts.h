#pragma once

#include <QString>

#include "mail/NoticeMail.h"
#include "plan/MessagePlan.h"
#include "rules/Check.h"
#include "rules/DeadlineScan.h"
#include "rules/HourlyCap.h"
#include "rules/MailQueue.h"
#include "rules/CountingTransport.h"

// The working parts of one check, wired together once. The window and the headless mode each
// own one; the settings inputs are the window's line edits or the saved record, settings the
// settings record as it stands at each check.
struct CheckParts {
    CheckParts(TDM1& dm, Console& console, const SettingsRecord& settings, SettingsInput& input,
             MailTransport& transport, const Clock& clock, const QString& workDir)
        : tally(transport),
          plan(dm, clock),
          cap(dm, console, input),
          notice(dm, console, plan, input, tally, clock, workDir),
          scan(dm, console, cap, plan, notice, clock),
          queue(dm, console, cap, plan, input, tally, workDir),
          check(dm, console, settings, cap, scan, queue, tally, clock) {}

    // Tells observer what the check does (mails logged and failed, how each check ended); none
    // by default. Set before the first check.
    void setObserver(CheckObserver* observer) {
        tally.setObserver(observer);
        plan.setObserver(observer);
        check.setObserver(observer);
    }

    CountingTransport tally;  // every send of the check goes through it
    MessagePlan plan;
    HourlyCap cap;
    NoticeMail notice;
    DeadlineScan scan;
    MailQueue queue;
    Check check;
};
