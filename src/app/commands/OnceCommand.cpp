#include "app/commands/Commands.h"
#include "app/commands/HeadlessCheck.h"

CikisKodu Commands::once(CommandRun& run) {
    return checkOnce(run, QStringLiteral("tek kontrol"));
}
