#pragma once

#include <QString>

#include "helpers/AppError.h"
#include "mail/RecordSettingsInput.h"
#include "rules/CheckParts.h"

class CommandRun;
class Startup;

// The check as the runs without a window wire it: the saved settings row is its inputs, the
// start-up's transport sends, the settings file sets the limit of permanent refusals, and the
// check's outcome is recorded under `program`.
struct HeadlessCheck {
    HeadlessCheck(Startup& startup, const QString& program);

    RecordSettingsInput input;
    CheckParts parts;
};

// One check now (--once, --demo): Ok when every mail of the check went out, MailUnsent
// when some could not be sent (each said why on its own red line), WorkFailed when the check
// stopped half-way (said on the console).
ExitCode checkOnce(CommandRun& run, const QString& program);
