#include "app/CommandLine.h"
#include "app/Startup.h"
#include "app/commands/CommandRun.h"
#include "app/commands/Commands.h"
#include "rules/QueueStatus.h"

// The outgoing queue and the latest checks, read without the check lock and without the mail
// settings; the exit code says whether anything needs a look.
ExitCode Commands::queueStatus(CommandRun& run) {
    Startup& startup = run.open(CommandRun::Lines::OnStandardError);
    const QueueStatus status = QueueStatus::read(startup.dm(), startup.clock().now());
    CommandRun::writeDocument(run.command().json ? status.json() : status.plainText().toUtf8());
    return status.outcome();
}
