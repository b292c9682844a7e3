/*
 * Builds, in order, what the window and the service share. The order is: the settings file, the
 * locale, the console, the data module, the secret box, the settings store and the mail transport.
 * A bad settings file or an unreachable database throws from the constructor. The members are
 * declared in build order, so the default destructor frees them in reverse order and the data
 * module outlives everything built on it. loadSettings turns any std::exception raised while
 * reading the settings row into a SettingsRow AppError.
 */
#include "app/Startup.h"

#include "data/DataModule.h"
#include "helpers/AppError.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "mail/MailTransport.h"
#include "mail/RefreshTokenStore.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "mail/TransportFactory.h"

Startup::Startup(const QString& settingsFile) {
    Result<AppConfig> loaded = AppConfig::load(settingsFile);
    // The Result's own error is thrown as it is.
    if (!loaded) throw loaded.error();
    config_ = std::move(loaded.value());
    RegionalFormat::instance().configure(config_.localeName);

    console_ = std::make_unique<Console>(clock_);
    dm_ = std::make_unique<TDM1>();
    const TDM1::CreateResult result = dm_->DataModuleCreate(config_.database);
    if (!result.connected)
        throw AppError(AppError::Kind::DatabaseUnreachable, dm_->connectFailedLineWithReason());
    // A failed schema upgrade is only recorded here; the start continues.
    upgradeError_ = result.upgradeError;

    // The key file is derived from the settings file's path. refreshTokenStore uses the same
    // derivation, so both use the same key.
    secrets_ = std::make_unique<SecretBox>(SecretBox::keyFileFor(config_.file));
    settingsStore_ = std::make_unique<SettingsStore>(*dm_, *secrets_);
    transport_ = makeTransport(config_.mail, refreshTokenStore());
}

Startup::~Startup() = default;

std::shared_ptr<RefreshTokenStore> Startup::refreshTokenStore() const {
    // Each call makes a new store from the database settings rather than from dm_, so it works
    // through connections of its own.
    return std::make_shared<SettingsRowTokenStore>(config_.database,
                                                   SecretBox::keyFileFor(config_.file));
}

void Startup::loadSettings(const std::function<void()>& loader) {
    try {
        if (loader)
            loader();
        else
            settingsStore_->AyarlariGetir();
    } catch (const std::exception& e) {
        // The message is the text of the caught exception.
        throw AppError(AppError::Kind::SettingsRow, errorText(e));
    }
}
