/*
 * Runs a single check, recording its outcome under the "tek kontrol" name.
 */
#include "app/commands/Commands.h"
#include "app/commands/HeadlessCheck.h"

ExitCode Commands::once(CommandRun& run) {
    return checkOnce(run, QStringLiteral("tek kontrol"));
}
