#pragma once

#include "helpers/AppError.h"

class CommandRun;

// One handler per command of the runs without a window, each in a file of its own. A handler
// returns how its run ended; an error that ends it is thrown as AppError, whose kind gives the
// exit code (CommandRun::outcomeOf).
namespace Commands {

using Handler = ExitCode (*)(CommandRun& run);

ExitCode help(CommandRun& run);           // --help
ExitCode version(CommandRun& run);        // --version
ExitCode balanceReport(CommandRun& run);  // --balance-report DOSYAID [--output FILE]
ExitCode queueStatus(CommandRun& run);    // --status [--json]
ExitCode retry(CommandRun& run);          // --retry ID|all
ExitCode testMail(CommandRun& run);       // --test-mail
ExitCode once(CommandRun& run);           // --once
ExitCode demo(CommandRun& run);           // --demo DIR
ExitCode service(CommandRun& run);        // --headless
ExitCode oauthLogin(CommandRun& run);     // --oauth-login
ExitCode webUser(CommandRun& run);        // --web-user NAME [--role ROLE | --delete]
ExitCode forecast(CommandRun& run);       // --forecast [DAYS] [--json]

}  // namespace Commands
