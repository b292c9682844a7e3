#include "app/commands/Commands.h"
#include "app/commands/HeadlessCheck.h"

// One check on the demo folder's own SQLite database and pickup folder: the run opens the
// settings file the demo folder gives (CommandRun::open).
ExitCode Commands::demo(CommandRun& run) {
    return checkOnce(run, QStringLiteral("demo"));
}
