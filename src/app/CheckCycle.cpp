#include "app/CheckCycle.h"

#include <exception>
#include <utility>

#include "app/Countdown.h"
#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseError.h"
#include "data/SettingsRecord.h"
#include "helpers/AppError.h"
#include "helpers/ErrorText.h"

CheckCycle::CheckCycle(TDM1& dm, Console& console, const SettingsRecord& ayarlar,
                       std::function<void()> kontrol, Kip kip, QObject* parent)
    : QObject(parent),
      dm_(dm),
      console_(console),
      ayarlar_(ayarlar),
      kontrol_(std::move(kontrol)),
      kip_(kip) {
    // A failure read as text (a test's signal spy, a log) gives its reason.
    static const bool converter = QMetaType::registerConverter<CheckFailure, QString>(
        [](const CheckFailure& f) { return f.reason; });
    Q_UNUSED(converter);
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
                            Renk::Red);
    } else if (ayarli > EnUzunAralikDakika) {
        console_.KonsolaYaz(QStringLiteral("Kontrol dakika aralığı %1 çok uzun; %2 dakika olarak "
                                           "uygulanıyor.")
                                .arg(ayarli)
                                .arg(EnUzunAralikDakika),
                            Renk::Red);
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

void CheckCycle::setArkaPlanKontrol(std::function<void()> start) {
    arkaPlan_ = std::move(start);
}

void CheckCycle::kontrolYap() {
    Timer2.stop();
    suruyor_ = true;
    emit kontrolBasladi();
    if (arkaPlan_) {
        // The check runs elsewhere; kontrolBitti carries on from here when it has ended.
        arkaPlan_();
        return;
    }
    const CheckEnd son = kontrolEt(dm_, console_, kontrol_, ayarlar_);
    suruyor_ = false;
    sonucuIsle(son);
    // A check asked for while the switch is off leaves the countdown paused.
    if (!acik_) Timer2.stop();
    bitisiBildir();
}

void CheckCycle::bitisiBildir() {
    emit kontrolTamamlandi();
    // The box waits for the operator: it comes after everything else of the check's end, so
    // the window is already as it will stay meanwhile.
    if (kutudakiHata_) emit kontrolHatasi(*std::exchange(kutudakiHata_, std::nullopt));
}

void CheckCycle::kontrolBitti(const CheckEnd& son) {
    if (!suruyor_) return;
    suruyor_ = false;
    sonucuIsle(son);
    // The switch may have been turned off while the check ran.
    if (!acik_) Timer2.stop();
    bitisiBildir();
}

CheckCycle::SimdiSonucu CheckCycle::simdiKontrolEt() {
    if (suruyor_) {
        console_.KonsolaYaz(QStringLiteral("Bir kontrol zaten sürüyor; bittiğinde sayaç yeniden "
                                           "başlayacak."),
                            Renk::Blue);
        return SimdiSonucu::ZatenSuruyor;
    }
    console_.KonsolaYaz(QStringLiteral("İstek üzerine kontrol şimdi yapılıyor."), Renk::Blue);
    KalanZaman_ = 0;
    gosterim_ = kalanZamanMetni(KalanZaman_);
    emit kalanZamanDegisti(gosterim_);
    kontrolYap();
    return SimdiSonucu::Basladi;
}

namespace {
// The locative ending of a clock time as it is read out: after the minutes, or after the hour
// when the minutes are zero ("14:05'te", "14:00'te", "10:00'da", "14:30'da").
QString bulunmaEki(const QTime& saat) {
    const int sayi = saat.minute() != 0 ? saat.minute() : saat.hour();
    // bir iki üç dört beş altı yedi sekiz dokuz; on yirmi otuz kırk elli; sıfır
    static const char* const birler[] = {"", "de", "de", "te", "te", "te", "da", "de", "de", "da"};
    static const char* const onlar[] = {"da", "da", "de", "da", "ta", "de"};
    const char* ek = sayi % 10 != 0 ? birler[sayi % 10] : onlar[sayi / 10];
    return QLatin1Char('\'') + QString::fromLatin1(ek);
}
}  // namespace

QString CheckCycle::zamanEkli(const QDateTime& when, const QDateTime& simdi) {
    const QString saat = when.time().toString(QStringLiteral("HH:mm"));
    const QString gun = when.date() == simdi.date()
                            ? QString()
                            : when.date().toString(QStringLiteral("dd.MM.yyyy "));
    return gun + saat + bulunmaEki(when.time());
}

QString CheckCycle::baslangicMetni(const QString& acilis, const QString& veritabani,
                                   const QDateTime& simdi) const {
    const QDateTime ilk = simdi.addMSecs(KalanZaman_);
    const quint32 dakikaSonra = (KalanZaman_ + 59999u) / 60000u;
    return QStringLiteral(
               "%1 Veritabanı: %2. İlk kontrol %3 (%4 dakika sonra), sonra her %5 "
               "dakikada bir.")
        .arg(acilis, veritabani, zamanEkli(ilk, simdi))
        .arg(dakikaSonra)
        .arg(KontrolSure_ / 60000u);
}

CheckEnd CheckCycle::kontrolEt(TDM1& dm, Console& console, const std::function<void()>& kontrol,
                               const SettingsRecord& ayarlar) {
    CheckFailure failure;
    QString error;
    QString oneri;
    try {
        if (kontrol) kontrol();
        return std::nullopt;
    } catch (const AppError& e) {
        failure.error = e;
        error = e.text();
        oneri = e.whatToCheck();
    } catch (const std::exception& e) {
        // Not one of the program's own: whatever library said it, its words come after ours.
        error = QStringLiteral("Beklenmeyen hata: ") + errorText(e);
    }
    if (error.trimmed().isEmpty())
        error = QStringLiteral("Kontrol sırasında bilinmeyen bir hata oluştu.");
    error = error.trimmed();
    if (!oneri.isEmpty()) {
        const QChar son = error.back();
        error += (son == QLatin1Char('.') || son == QLatin1Char('!') || son == QLatin1Char('?'))
                    ? QStringLiteral(" ")
                    : QStringLiteral(". ");
        error += oneri;
    }
    // Whether or not an operator is there, the cycle goes on: a lost connection is opened
    // again and the next check after the interval is the retry. A cycle left waiting at zero
    // would look like normal running and never recover by itself. The line says so, and when.
    const QDateTime simdi = console.clock().now();
    const QDateTime next =
        simdi.addSecs(qint64(kullanilacakAralik(ayarlar.msj_KontrolDakikaAraligi)) * 60);
    console.KonsolaYaz(errorLine(QStringLiteral("Kontrol yapılamadı; %1 yeniden denenecek: %2")
                                     .arg(zamanEkli(next, simdi), error)),
                       Renk::Red);
    reconnectAfterFailure(dm, console);
    failure.reason = error;
    return failure;
}

void CheckCycle::sonucuIsle(const CheckEnd& son) {
    if (!son) {
        SayaciYenidenBaslat();
        if (durdu_) {
            durdu_ = false;
            durmaNedeni_.clear();
            if (kip_ == Kip::Pencere)
                console_.KonsolaYaz(QStringLiteral("Kontroller yeniden çalışıyor."), Renk::Green);
            emit durumDegisti(false, QString());
        }
        return;
    }
    const bool yeniDurdu = !durdu_;
    durdu_ = true;
    durmaNedeni_ = son->reason;
    SayaciYenidenBaslat();
    emit durumDegisti(true, son->reason);
    if (kip_ == Kip::Pencere && yeniDurdu) kutudakiHata_ = *son;
}

void CheckCycle::reconnectAfterFailure(TDM1& dm, Console& console) {
    try {
        if (dm.refreshConnection()) console.KonsolaYaz(TDM1::reconnectedText(), Renk::Black);
    } catch (const DatabaseError&) {
        console.KonsolaYaz(QStringLiteral("Veritabanı bağlantısı kurulamadı%1; bir sonraki "
                                          "kontrolde yeniden denenecek.")
                               .arg(dm.connectError().isEmpty()
                                        ? QString()
                                        : QStringLiteral(" (%1)").arg(dm.connectError())),
                           Renk::Red);
    }
}

void CheckCycle::reset() {
    KalanZaman_ = KontrolSure_;
    console_.KonsolaYaz(QStringLiteral("Zaman sıfırlandı."), Renk::Black);
}

void CheckCycle::setAcik(bool acik) {
    acik_ = acik;
    if (acik)
        Timer2.start();
    else
        Timer2.stop();
    emit trayResmiDegisti(acik ? 1 : 0);
}
