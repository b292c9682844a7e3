#include "app/Startup.h"

#include "data/DataModule.h"
#include "helpers/AppError.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "mail/MailTransport.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "mail/TransportFactory.h"

Startup::Startup(const QString& ayarDosyasi) {
    Result<AppConfig> yuklenen = AppConfig::load(ayarDosyasi);
    if (!yuklenen) throw yuklenen.error();
    config_ = std::move(yuklenen.value());
    RegionalFormat::instance().configure(config_.localeName);

    console_ = std::make_unique<Console>(clock_);
    dm_ = std::make_unique<TDM1>();
    const TDM1::CreateResult sonuc = dm_->DataModuleCreate(config_.database);
    if (!sonuc.connected)
        throw AppError(AppError::Kind::DatabaseUnreachable, dm_->connectFailedLineWithReason());
    yukseltmeHatasi_ = sonuc.upgradeError;

    kasa_ = std::make_unique<SecretBox>(SecretBox::keyFileFor(config_.file));
    ayarlar_ = std::make_unique<SettingsStore>(*dm_, *kasa_);
    transport_ = makeTransport(config_.mail);
}

Startup::~Startup() = default;

void Startup::ayarlariYukle(const std::function<void()>& yukle) {
    try {
        if (yukle)
            yukle();
        else
            ayarlar_->AyarlariGetir();
    } catch (const std::exception& e) {
        throw AppError(AppError::Kind::SettingsRow, errorText(e));
    }
}
