#include "helpers/AppError.h"

namespace {
struct Anlam {
    CikisKodu cikis;
    const char* onEk;  // after "HATA: ", before the text
};

Anlam anlam(AppError::Tur tur) {
    using T = AppError::Tur;
    switch (tur) {
        case T::Ayar:
            return {CikisKodu::AyarHatasi, ""};
        case T::VeritabaniBaglantisi:
            return {CikisKodu::BaglantiHatasi, ""};
        case T::AyarKaydi:
            return {CikisKodu::AyarKaydiHatasi, "Ayarlar yüklenemedi: "};
        case T::Veritabani:
        case T::Baglanti:
        case T::KimlikDogrulama:
        case T::AliciReddedildi:
        case T::MesajReddedildi:
        case T::Dosya:
        case T::Sifre:
            break;
    }
    return {CikisKodu::IslemHatasi, ""};
}
}  // namespace

CikisKodu AppError::cikisKodu(Tur tur) {
    return anlam(tur).cikis;
}

QString AppError::konsolMetni(Tur tur, const QString& text) {
    return QStringLiteral("HATA: ") + QString::fromUtf8(anlam(tur).onEk) + text;
}
