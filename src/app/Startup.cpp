#include "app/Startup.h"

#include "data/DataModule.h"
#include "helpers/AppError.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "mail/MailTransport.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "mail/TransportFactory.h"

namespace {
// The settings file's and the connection's messages come with their "HATA: " already; the
// error's own text goes without it, since the kind's line puts it in front.
QString onEksiz(const QString& metin) {
    const QString onEk = QStringLiteral("HATA: ");
    return metin.startsWith(onEk) ? metin.mid(onEk.size()) : metin;
}
}  // namespace

Startup::Startup(const QString& ayarDosyasi) {
    QString hata;
    if (!AppConfig::load(ayarDosyasi, config_, hata))
        throw AppError(AppError::Tur::Ayar, onEksiz(hata));
    RegionalFormat::instance().configure(config_.localeName);

    console_ = std::make_unique<Console>(clock_);
    dm_ = std::make_unique<TDM1>();
    const TDM1::Sonuc sonuc = dm_->DataModuleCreate(config_.database);
    if (!sonuc.baglandi)
        throw AppError(AppError::Tur::VeritabaniBaglantisi,
                       onEksiz(dm_->baglantiHatasiAyrintili()));
    yukseltmeHatasi_ = sonuc.yukseltmeHatasi;

    kasa_ = std::make_unique<SecretBox>(SecretBox::keyFileFor(config_.file));
    ayarlar_ = std::make_unique<SettingsStore>(*dm_, *kasa_);
    transport_ = transportOlustur(config_.mail);
}

Startup::~Startup() = default;

void Startup::ayarlariYukle(const std::function<void()>& yukle) {
    try {
        if (yukle)
            yukle();
        else
            ayarlar_->AyarlariGetir();
    } catch (const std::exception& e) {
        throw AppError(AppError::Tur::AyarKaydi, hataMetni(e));
    }
}
