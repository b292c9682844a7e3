/*
 * Writes the version number and build as one line through CommandRun::writeOut and returns Ok.
 */
#include "Version.h"
#include "app/commands/CommandRun.h"
#include "app/commands/Commands.h"

ExitCode Commands::version(CommandRun&) {
    CommandRun::writeOut(QStringLiteral("ZorirEderer Uyarlama: %1 Derleme: %2")
                             .arg(QLatin1String(Version::number), QLatin1String(Version::build)));
    return ExitCode::Ok;
}
