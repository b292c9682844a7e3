#include "app/CheckCycle.h"

#include <exception>

#include "app/Countdown.h"
#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseError.h"
#include "data/SettingsRecord.h"
#include "helpers/ErrorText.h"

CheckCycle::CheckCycle(TDM1& dm, Console& console, const SettingsRecord& ayarlar,
                       std::function<void()> kontrol, Kip kip, QObject* parent)
    : QObject(parent),
      dm_(dm),
      console_(console),
      ayarlar_(ayarlar),
      kontrol_(std::move(kontrol)),
      kip_(kip) {
    Timer2.setInterval(1000);
    Timer2.setSingleShot(false);
    connect(&Timer2, &QTimer::timeout, this, &CheckCycle::Timer2Timer);
}

int CheckCycle::kullanilacakAralik(int dakika) {
    if (dakika < 1) return 1;
    if (dakika > EnUzunAralikDakika) return EnUzunAralikDakika;
    return dakika;
}

void CheckCycle::SayaciYenidenBaslat() {
    const int ayarli = ayarlar_.msj_KontrolDakikaAraligi;
    const int dakika = kullanilacakAralik(ayarli);
    // The settings save accepts any whole number. An interval of 0 or less would never reach
    // its end and one past 49.7 days does not fit the millisecond count, so both are bounded
    // here and the operator is told every time the bounded value is used.
    if (ayarli < 1) {
        console_.KonsolaYaz(QStringLiteral("Kontrol dakika aralığı %1 geçersiz; 1 dakika olarak "
                                           "uygulanıyor.")
                                .arg(ayarli),
                            Renk::Kirmizi);
    } else if (ayarli > EnUzunAralikDakika) {
        console_.KonsolaYaz(QStringLiteral("Kontrol dakika aralığı %1 çok uzun; %2 dakika olarak "
                                           "uygulanıyor.")
                                .arg(ayarli)
                                .arg(EnUzunAralikDakika),
                            Renk::Kirmizi);
    }
    KontrolSure_ = quint32(dakika) * 60000u;
    KalanZaman_ = KontrolSure_;
    SureDegisti_ = false;
    Timer2.start();
}

void CheckCycle::Timer2Timer() {
    // A check running on its own thread holds the countdown at zero until it has ended.
    if (suruyor_) return;
    // A tick that finds zero already (an interval bounded to nothing, or a tick queued while
    // the check ran) must not wrap round to a huge time: it stays at zero and runs the check.
    const quint32 adim = quint32(Timer2.interval());
    KalanZaman_ = KalanZaman_ > adim ? KalanZaman_ - adim : 0;
    gosterim_ = kalanZamanMetni(KalanZaman_);
    emit kalanZamanDegisti(gosterim_);
    if (KalanZaman_ != 0) return;
    kontrolYap();
}

void CheckCycle::setArkaPlanKontrol(std::function<void()> baslat) {
    arkaPlan_ = std::move(baslat);
}

void CheckCycle::kontrolYap() {
    Timer2.stop();
    if (arkaPlan_) {
        // The check runs elsewhere; kontrolBitti carries on from here when it has ended.
        suruyor_ = true;
        arkaPlan_();
        return;
    }
    sonucuIsle(kontrolEt(dm_, console_, kip_, kontrol_));
}

void CheckCycle::kontrolBitti(const QString& hata) {
    if (!suruyor_) return;
    suruyor_ = false;
    sonucuIsle(hata);
    // The switch may have been turned off while the check ran.
    if (!acik_) Timer2.stop();
    emit kontrolTamamlandi();
}

QString CheckCycle::kontrolEt(TDM1& dm, Console& console, Kip kip,
                              const std::function<void()>& kontrol) {
    QString hata;
    try {
        if (kontrol) kontrol();
    } catch (const std::exception& e) {
        hata = hataMetni(e);
    }
    if (hata.isNull()) return hata;
    if (hata.isEmpty()) hata = QStringLiteral("Kontrol sırasında bilinmeyen bir hata oluştu.");
    // Whether or not an operator is there, the cycle goes on: a lost connection is opened
    // again and the next check after the interval is the retry. A cycle left waiting at zero
    // would look like normal running and never recover by itself.
    if (kip == Kip::Pencere) {
        console.KonsolaYaz(QStringLiteral("HATA: Kontroller durdu: ") + hata, Renk::Kirmizi);
    } else {
        console.KonsolaYaz(QStringLiteral("HATA: ") + hata, Renk::Kirmizi);
    }
    baglantiyiYokla(dm, console);
    return hata;
}

void CheckCycle::sonucuIsle(const QString& hata) {
    if (hata.isNull()) {
        SayaciYenidenBaslat();
        if (durdu_) {
            durdu_ = false;
            durmaNedeni_.clear();
            if (kip_ == Kip::Pencere)
                console_.KonsolaYaz(QStringLiteral("Kontroller yeniden çalışıyor."), Renk::Yesil);
            emit durumDegisti(false, QString());
        }
        return;
    }
    const bool yeniDurdu = !durdu_;
    durdu_ = true;
    durmaNedeni_ = hata;
    SayaciYenidenBaslat();
    emit durumDegisti(true, hata);
    if (kip_ == Kip::Pencere && yeniDurdu) emit kontrolHatasi(hata);
}

void CheckCycle::baglantiyiYokla(TDM1& dm, Console& console) {
    bool baglantiVar = dm.acikMi();
    if (baglantiVar) {
        try {
            dm.readAll(QStringLiteral("SELECT 1"));
        } catch (const DatabaseError&) {
            baglantiVar = false;
        }
    }
    if (baglantiVar) return;
    if (dm.baglan())
        console.KonsolaYaz(QStringLiteral("Veritabanı bağlantısı yeniden kuruldu."), Renk::Siyah);
    else
        console.KonsolaYaz(QStringLiteral("Veritabanı bağlantısı kurulamadı%1; bir sonraki "
                                          "kontrolde yeniden denenecek.")
                               .arg(dm.baglantiHatasi().isEmpty()
                                        ? QString()
                                        : QStringLiteral(" (%1)").arg(dm.baglantiHatasi())),
                           Renk::Kirmizi);
}

void CheckCycle::sifirla() {
    KalanZaman_ = KontrolSure_;
    console_.KonsolaYaz(QStringLiteral("Zaman sıfırlandı."), Renk::Siyah);
}

void CheckCycle::setAcik(bool acik) {
    acik_ = acik;
    if (acik)
        Timer2.start();
    else
        Timer2.stop();
    emit trayResmiDegisti(acik ? 1 : 0);
}
