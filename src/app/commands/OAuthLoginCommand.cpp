#include "app/Startup.h"
#include "app/commands/CommandRun.h"
#include "app/commands/Commands.h"
#include "helpers/ErrorText.h"
#include "mail/OAuthLogin.h"
#include "mail/SettingsStore.h"

// The mail account's owner signs in once with a browser, and the refresh token the provider gives
// is stored (protected) in the settings row, where every workstation and service of the database
// finds it. The settings row must already name the OAuth2 login with the refresh-token grant.
ExitCode Commands::oauthLogin(CommandRun& run) {
    Startup& startup = run.openWithMailSettings();
    SettingsStore& settings = startup.settingsStore();
    const OAuthSettings o = settings.record().oauth;
    if (!o.enabled() || !o.refreshGrant())
        throw AppError(AppError::Kind::Settings,
                       QStringLiteral("--oauth-login yalnızca giriş yöntemi \"OAuth2\" ve yetki "
                                      "türü \"Yenileme anahtarı (kullanıcı oturumu)\" olarak "
                                      "kaydedilmiş ayarlarla çalışır; önce \"Ayarlar\" sekmesinde "
                                      "bunları seçip kaydedin."));
    try {
        OAuthLogin login(startup.config().mail,
                         [](const QString& line) { CommandRun::writeOut(line); });
        settings.storeRefreshToken(login.run(o));
    } catch (const AppError& e) {
        // A sign-in that did not end with a token: the same exit code whatever the provider said.
        CommandRun::writeError(e.consoleLine());
        return ExitCode::WorkFailed;
    } catch (const std::exception& e) {
        CommandRun::writeError(errorLine(errorText(e)));
        return ExitCode::WorkFailed;
    }
    CommandRun::writeOut(QStringLiteral("OAuth2 oturumu açıldı; yenileme anahtarı veritabanına "
                                        "korumalı olarak kaydedildi."));
    return ExitCode::Ok;
}
