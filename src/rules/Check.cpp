#include "rules/Check.h"

#include "console/Console.h"
#include "data/DataModule.h"
#include "rules/DeadlineScan.h"
#include "rules/HourlyCap.h"
#include "rules/MailQueue.h"

Check::Check(const TDM1& dm, Console& console, HourlyCap& cap, DeadlineScan& scan, MailQueue& queue)
    : dm_(dm), console_(console), cap_(cap), scan_(scan), queue_(queue), kilit_(dm) {}

QString Check::atlandiMetni() {
    return QStringLiteral(
        "Kontrol şu anda başka bir iş istasyonunda yürütülüyor; bu kontrol atlandı.");
}

void Check::calistir() {
    if (!kilit_.al()) {
        console_.KonsolaYaz(atlandiMetni(), QStringLiteral("MAVİ"));
        return;
    }
    // Given back however the check ends, an error included.
    struct Birakici {
        CheckLock& kilit;
        ~Birakici() { kilit.birak(); }
    } birakici{kilit_};

    int gidenMesajSayisi = 0;
    cap_.SonBirSaatteFazlaMesajVar(gidenMesajSayisi);
    console_.KonsolaYaz(
        QStringLiteral("Son bir saatte giden mesaj sayısı: ") + QString::number(gidenMesajSayisi),
        QStringLiteral("SİYAH"));
    if (dm_.ayarlar.msj_ePostaAcik) {
        console_.KonsolaYaz(QStringLiteral("Mail gönderimleri kontrol ediliyor."),
                            QStringLiteral("MAVİ"));
        scan_.BeyannameKontrolEtMesajGonder();
        queue_.TescilKontrolEtMesajGonder();
        console_.KonsolaYaz(QStringLiteral("İşlemler tamamlandı."), QStringLiteral("MAVİ"));
    } else {
        console_.KonsolaYaz(QStringLiteral("ePosta gönderimi kapalı!"), QStringLiteral("KIRMIZI"));
    }
}
