#pragma once

#include "helpers/AppError.h"

class CommandRun;

// One handler per command of the runs without a window, each in a file of its own. A handler
// returns how its run ended; an error that ends it is thrown as AppError, whose kind gives the
// exit code (CommandRun::outcomeOf).
namespace Commands {

using Handler = CikisKodu (*)(CommandRun& run);

CikisKodu help(CommandRun& run);           // --help
CikisKodu version(CommandRun& run);        // --version
CikisKodu balanceReport(CommandRun& run);  // --balance-report DOSYAID [--output FILE]
CikisKodu queueStatus(CommandRun& run);    // --status [--json]
CikisKodu retry(CommandRun& run);          // --retry ID|all
CikisKodu testMail(CommandRun& run);       // --test-mail
CikisKodu once(CommandRun& run);           // --once
CikisKodu demo(CommandRun& run);           // --demo DIR
CikisKodu service(CommandRun& run);        // --headless

}  // namespace Commands
