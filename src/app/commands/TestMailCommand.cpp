#include "app/Startup.h"
#include "app/commands/CommandRun.h"
#include "app/commands/Commands.h"
#include "mail/RecordSettingsInput.h"
#include "mail/SettingsStore.h"
#include "mail/TestMail.h"

// The test mail with the saved settings.
ExitCode Commands::testMail(CommandRun& run) {
    Startup& startup = run.openWithMailSettings();
    RecordSettingsInput input(startup.settingsStore().record());
    TestMail test(startup.console(), input, startup.transport(), startup.clock());
    switch (test.send()) {
        case TestMail::Outcome::Sent:
            break;
        case TestMail::Outcome::NoAddress:
            throw AppError(AppError::Kind::NotFound,
                           QStringLiteral("Test ePostası gönderim adresi boş; ayarlardan bir "
                                          "adres giriniz."));
        case TestMail::Outcome::Error:
            // Its red line, with the server's reason, is on the console already.
            return ExitCode::WorkFailed;
    }
    return ExitCode::Ok;
}
