#include "app/commands/HeadlessCheck.h"

#include "app/Startup.h"
#include "app/commands/CommandRun.h"
#include "helpers/ErrorText.h"
#include "mail/SettingsStore.h"

HeadlessCheck::HeadlessCheck(Startup& startup, const QString& program)
    : input(startup.ayarlar().record()),
      notifier(startup.dm(), startup.console(), startup.ayarlar().record(), input,
               startup.transport(), startup.clock(), startup.config().workDir) {
    notifier.queue.setMaxPermanentFailures(startup.config().mail.maxPermanentFailures);
    notifier.check.setProgram(program);
}

ExitCode checkOnce(CommandRun& run, const QString& program) {
    Startup& startup = run.openWithMailSettings();
    HeadlessCheck check(startup, program);
    try {
        check.notifier.check.run();
    } catch (const std::exception& e) {
        startup.console().KonsolaYaz(
            errorLine(QStringLiteral("Kontrol yarıda kaldı: ")) + errorText(e), Renk::Red);
        return ExitCode::WorkFailed;
    }
    return check.notifier.check.unsentCount() > 0 ? ExitCode::MailUnsent
                                                           : ExitCode::Ok;
}
