#include "helpers/AppError.h"

#include "helpers/ErrorText.h"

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
        case T::NotFound:
            break;
    }
    return {CikisKodu::IslemHatasi, ""};
}
}  // namespace

CikisKodu AppError::cikisKodu(Tur tur) {
    return anlam(tur).cikis;
}

QString AppError::konsolMetni(Tur tur, const QString& text) {
    return errorLine(QString::fromUtf8(anlam(tur).onEk) + text);
}

AppError AppError::of(const std::exception& e, Tur foreign) {
    if (const auto* app = dynamic_cast<const AppError*>(&e)) return *app;
    return AppError(foreign, hataMetni(e));
}

QString AppError::neDenetlenmeli(Tur tur) {
    using T = AppError::Tur;
    switch (tur) {
        case T::Veritabani:
            return QStringLiteral(
                "Veritabanı sunucusunun çalışıp çalışmadığını, ayar dosyasının [database] "
                "bölümündeki bağlantı ayarlarını ve bu kullanıcının yetkilerini denetleyiniz.");
        case T::VeritabaniBaglantisi:
            return QStringLiteral(
                "Ayar dosyasının [database] bölümündeki bağlantı ayarlarını ve veritabanı "
                "sunucusunun çalışıp çalışmadığını denetleyiniz.");
        case T::Baglanti:
            return QStringLiteral(
                "Ayarlar sekmesindeki ePosta sunucu adını ve portunu, sunucunun çalışıp "
                "çalışmadığını ve bu bilgisayardan ulaşılabildiğini denetleyiniz.");
        case T::KimlikDogrulama:
            return QStringLiteral(
                "Ayarlar sekmesindeki ePosta hesap adını ve şifresini denetleyiniz.");
        case T::AliciReddedildi:
            return QStringLiteral("Alıcı adresini denetleyiniz.");
        case T::MesajReddedildi:
            return QStringLiteral(
                "Gönderen adresini (ePosta hesap adı) ve sunucunun ileti sınırlarını "
                "denetleyiniz.");
        case T::Dosya:
            return QStringLiteral(
                "Ayar dosyasının [paths] bölümündeki work_dir klasörünün var olduğunu ve "
                "yazılabildiğini denetleyiniz.");
        case T::AyarKaydi:
        case T::Sifre:
            return QStringLiteral(
                "Ayar dosyasının yanındaki zorirederer.key dosyasının, ayarları kaydeden "
                "bilgisayardakiyle aynı olduğunu denetleyiniz.");
        case T::Ayar:
        case T::NotFound:
            break;
    }
    return QString();
}
