/*
 * Runs one check without a window and maps how it ended to an exit code; checkOnce opens the
 * start-up with mail settings before it builds the check.
 */
#include "app/commands/HeadlessCheck.h"

#include "app/Startup.h"
#include "app/commands/CommandRun.h"
#include "helpers/ErrorText.h"
#include "mail/SettingsStore.h"

// input is declared before parts, so it is constructed first and parts receives it already built.
HeadlessCheck::HeadlessCheck(Startup& startup, const QString& program)
    : input(startup.settingsStore().record()),
      parts(startup.dm(), startup.console(), startup.settingsStore().record(), input,
               startup.transport(), startup.clock(), startup.config().workDir) {
    parts.queue.setMaxPermanentFailures(startup.config().mail.maxPermanentFailures);
    parts.check.setProgram(program);
}

ExitCode checkOnce(CommandRun& run, const QString& program) {
    Startup& startup = run.openWithMailSettings();
    HeadlessCheck check(startup, program);
    try {
        check.parts.check.run();
    } catch (const std::exception& e) {
        startup.console().KonsolaYaz(
            errorLine(QStringLiteral("Kontrol yarıda kaldı: ")) + errorText(e), Renk::Red);
        return ExitCode::WorkFailed;
    }
    // Any unsent mail, even one, gives MailUnsent rather than Ok.
    return check.parts.check.unsentCount() > 0 ? ExitCode::MailUnsent
                                                           : ExitCode::Ok;
}
