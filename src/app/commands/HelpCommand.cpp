#include "app/CommandLine.h"
#include "app/commands/CommandRun.h"
#include "app/commands/Commands.h"

// Needs neither a display nor a settings file: the manual page is made from it.
ExitCode Commands::help(CommandRun&) {
    CommandRun::writeOut(CommandLine::helpText());
    return ExitCode::Ok;
}
