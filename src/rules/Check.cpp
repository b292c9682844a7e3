#include "rules/Check.h"

#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseError.h"
#include "data/SettingsRecord.h"
#include "mail/MailTransport.h"
#include "rules/DeadlineScan.h"
#include "rules/HourlyCap.h"
#include "rules/MailQueue.h"
#include "rules/SendTally.h"

Check::Check(TDM1& dm, Console& console, const SettingsRecord& ayarlar, HourlyCap& cap,
             DeadlineScan& scan, MailQueue& queue, SendTally& tally)
    : dm_(dm),
      console_(console),
      ayarlar_(ayarlar),
      cap_(cap),
      scan_(scan),
      queue_(queue),
      tally_(tally),
      kilit_(dm) {}

void Check::baglantiyiTazele() {
    if (dm_.baglantiyiTazele())
        console_.KonsolaYaz(QStringLiteral("Veritabanı bağlantısı yeniden kuruldu."), Renk::Siyah);
}

int Check::gonderilemeyenSayisi() const {
    return tally_.gonderilemeyen();
}

QString Check::atlandiMetni() {
    return QStringLiteral(
        "Kontrol şu anda başka bir iş istasyonunda yürütülüyor; bu kontrol atlandı.");
}

void Check::calistir() {
    tally_.sifirla();
    // On a database server the lock is the check's first round trip, and so also the test that
    // the connection is still there: when the server has dropped it (a restart), the connection
    // is made again and the lock asked for once more, within this same check.
    bool kilitlendi = false;
    try {
        kilitlendi = kilit_.al();
    } catch (const DatabaseError&) {
        baglantiyiTazele();
        kilitlendi = kilit_.al();
    }
    if (!kilitlendi) {
        console_.KonsolaYaz(atlandiMetni(), Renk::Mavi);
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
        Renk::Siyah);
    if (ayarlar_.msj_ePostaAcik) {
        console_.KonsolaYaz(QStringLiteral("Mail gönderimleri kontrol ediliyor."), Renk::Mavi);
        try {
            {
                // The notices of the scan share one connection; the queue opens its own.
                MailOturumu oturum(tally_);
                scan_.BeyannameKontrolEtMesajGonder();
            }
            queue_.TescilKontrolEtMesajGonder();
        } catch (const MailError& e) {
            // Only the failures that every further mail would meet come this far.
            const QString sunucu = e.sunucu().isEmpty()
                                       ? QString()
                                       : QStringLiteral(" (") + e.sunucu() + QLatin1Char(')');
            console_.KonsolaYaz(QStringLiteral("HATA: ePosta sunucusu") + sunucu +
                                    QStringLiteral(" kullanılamıyor; bu kontrolde başka ePosta "
                                                   "gönderilmeyecek: ") +
                                    e.text(),
                                Renk::Kirmizi);
        }
        console_.KonsolaYaz(QStringLiteral("İşlemler tamamlandı."), Renk::Mavi);
    } else {
        console_.KonsolaYaz(QStringLiteral("ePosta gönderimi kapalı!"), Renk::Kirmizi);
    }
}
