#include "rules/DeadlineScan.h"

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "helpers/Clock.h"
#include "mail/NoticeMail.h"
#include "report/BalanceReport.h"
#include "report/DeclarationReport.h"
#include "rules/HourlyCap.h"
#include "rules/MessagePlan.h"
#include "rules/Regime.h"

DeadlineScan::DeadlineScan(const TDM1& dm, Console& console, HourlyCap& cap, MessagePlan& plan,
                           NoticeMail& notice, const Clock& clock)
    : dm_(dm), console_(console), cap_(cap), plan_(plan), notice_(notice), clock_(clock) {}

void DeadlineScan::BeyannameKontrolEtMesajGonder() {
    using namespace SqlValue;
    // The run date is taken once: a scan that crosses midnight counts every record from the
    // day it started.
    const QDate bugun = clock_.today();
    BalanceReport rapor(dm_, clock_);

    const QList<QSqlRecord> kayitlar = dm_.readAll(GeciciKayit::acikKayitlarSorgusu());
    for (const QSqlRecord& satir : kayitlar) {
        int gidenMesajSayisi = 0;
        if (cap_.SonBirSaatteFazlaMesajVar(gidenMesajSayisi)) {
            cap_.limitRaporuYaz(gidenMesajSayisi);
            break;
        }
        const GeciciKayit kayit = GeciciKayit::oku(satir, bugun);
        // A record without a declaration file, or whose regime is no temporary one, has no
        // type, customer or closing rule: there is nothing meaningful to announce.
        if (!kayit.rejim.gecici) continue;
        // Without an end date there is no day count to plan for.
        if (!kayit.sureSonu.isValid()) continue;
        if (!plan_.MesajGidecek(0, kayit.kacGunKaldi)) continue;
        const int dosyaId = static_cast<int>(integer(satir.value(QStringLiteral("DOSYAID"))));
        if (plan_.MesajGitti(dosyaId, 0, kayit.kacGunKaldi)) continue;

        DeclarationReport::olustur(rapor, dm_, bugun, kayit.raporBilgisi());

        notice_.MailGonder(satir, rapor.dosyaIcerigi(), kayit.rejim.firmaId,
                           kayit.rejim.beyannameTuru, kayit.kacGunKaldi);
    }
}
