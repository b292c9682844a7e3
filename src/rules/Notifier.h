#pragma once

#include <QString>

#include "mail/NoticeMail.h"
#include "rules/Check.h"
#include "rules/DeadlineScan.h"
#include "rules/HourlyCap.h"
#include "rules/MailQueue.h"
#include "rules/MessagePlan.h"

// The working parts of one check, wired together once. The window and the headless mode each
// own one; the settings inputs are the window's line edits or the saved record.
struct Notifier {
    Notifier(TDM1& dm, Console& console, SettingsInput& input, MailTransport& transport,
             const Clock& clock, const QString& workDir)
        : plan(dm, clock),
          cap(dm, console, input),
          notice(dm, console, plan, input, transport, clock, workDir),
          scan(dm, console, cap, plan, notice, clock),
          queue(dm, console, cap, plan, input, transport, workDir),
          check(dm, console, cap, scan, queue) {}

    MessagePlan plan;
    HourlyCap cap;
    NoticeMail notice;
    DeadlineScan scan;
    MailQueue queue;
    Check check;
};
