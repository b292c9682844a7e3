#include "rules/DeadlineScan.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "helpers/Clock.h"
#include "mail/NoticeMail.h"
#include "report/BalanceReport.h"
#include "report/DeclarationReport.h"
#include "rules/HourlyCap.h"
#include "rules/MessagePlan.h"
#include "rules/Regime.h"

namespace {

// Parsed end dates by their stored text: many records share a date, and parsing the text is
// most of what an open record that is not due costs.
class TarihOnbellegi {
public:
    QDateTime oku(const QVariant& deger) {
        if (deger.typeId() != QMetaType::QString) return SqlValue::dateTime(deger);
        const QString metin = deger.toString();
        const auto bulunan = tarihler_.constFind(metin);
        if (bulunan != tarihler_.constEnd()) return *bulunan;
        // Bounded, so a database of all-different dates cannot make the scan grow.
        if (tarihler_.size() >= 4096) tarihler_.clear();
        const QDateTime tarih = SqlValue::dateTime(deger);
        tarihler_.insert(metin, tarih);
        return tarih;
    }

private:
    QHash<QString, QDateTime> tarihler_;
};

// The columns of the open-records statement the filter reads, by position.
struct Kolonlar {
    int rejimKodu, aliciAdresId, gondericiAdresId, sureBitis, ekSureBitis, dosyaId;
    explicit Kolonlar(const QSqlRecord& r)
        : rejimKodu(r.indexOf(QStringLiteral("REJIMKODU"))),
          aliciAdresId(r.indexOf(QStringLiteral("ALICIADRESID"))),
          gondericiAdresId(r.indexOf(QStringLiteral("GONDERICIADRESID"))),
          sureBitis(r.indexOf(QStringLiteral("SUREBITISTARIHI"))),
          ekSureBitis(r.indexOf(QStringLiteral("EKSUREBITISTARIHI"))),
          dosyaId(r.indexOf(QStringLiteral("DOSYAID"))) {}
};

}  // namespace

DeadlineScan::DeadlineScan(const TDM1& dm, Console& console, HourlyCap& cap, MessagePlan& plan,
                           NoticeMail& notice, const Clock& clock)
    : dm_(dm), console_(console), cap_(cap), plan_(plan), notice_(notice), clock_(clock) {}

QList<DeadlineScan::Aday> DeadlineScan::adaylariTopla(const QDate& bugun, const QSet<int>& gunler,
                                                      const QSet<qint64>& gidenler,
                                                      bool& sonrakiKayitVar) {
    using namespace SqlValue;
    QList<Aday> adaylar;
    TarihOnbellegi tarihler;
    std::optional<Kolonlar> k;
    qint64 sira = 0;
    qint64 sonAdaySirasi = -1;
    // Only the records due for a notice are kept; the rest are read and dropped.
    dm_.satirSatirOku(GeciciKayit::acikKayitlarSorgusu(), {}, [&](const QSqlQuery& q) {
        if (!k) k.emplace(q.record());
        const qint64 buSira = sira++;
        const Rejim rejim = Rejim::belirle(text(q.value(k->rejimKodu)),
                                           static_cast<int>(integer(q.value(k->aliciAdresId))),
                                           static_cast<int>(integer(q.value(k->gondericiAdresId))));
        // A record without a declaration file, or whose regime is no temporary one, has no
        // type, customer or closing rule: there is nothing meaningful to announce.
        if (!rejim.gecici) return true;
        const QVariant ek = q.value(k->ekSureBitis);
        const QDateTime sureSonu = (ek.isNull() || text(ek).isEmpty())
                                       ? tarihler.oku(q.value(k->sureBitis))
                                       : tarihler.oku(ek);
        // Without an end date there is no day count to plan for.
        if (!sureSonu.isValid()) return true;
        const int gun = GeciciKayit::kalanGun(sureSonu, bugun);
        if (!gunler.contains(gun)) return true;
        const int dosyaId = static_cast<int>(integer(q.value(k->dosyaId)));
        if (gidenler.contains(MessagePlan::ciftAnahtari(dosyaId, gun))) return true;
        adaylar.append({q.record(), dosyaId, gun});
        sonAdaySirasi = buSira;
        return true;
    });
    sonrakiKayitVar = sira > sonAdaySirasi + 1;
    return adaylar;
}

void DeadlineScan::BeyannameKontrolEtMesajGonder() {
    // The run date is taken once: a scan that crosses midnight counts every record from the
    // day it started.
    const QDate bugun = clock_.today();

    cap_.baslat(plan_);
    int gidenMesajSayisi = 0;
    if (cap_.SinirDoldu(gidenMesajSayisi)) {
        // The report only when there was a record to stop at.
        bool kayitVar = false;
        dm_.satirSatirOku(GeciciKayit::acikKayitlarSorgusu(), {}, [&kayitVar](const QSqlQuery&) {
            kayitVar = true;
            return false;
        });
        if (kayitVar) cap_.limitRaporuYaz(gidenMesajSayisi);
        return;
    }

    BalanceReport rapor(dm_, clock_);
    QSet<int> taranmisGunler;
    bool sonrakiKayitVar = false;
    // A plan row another workstation adds during the scan names a new day count: its records
    // are collected in one more pass before the scan ends.
    for (;;) {
        const QSet<int> gunler = plan_.planliGunler(0) - taranmisGunler;
        if (gunler.isEmpty()) break;
        taranmisGunler += gunler;
        const QList<Aday> adaylar =
            adaylariTopla(bugun, gunler, plan_.gidenCiftler(0, gunler), sonrakiKayitVar);
        for (const Aday& aday : adaylar) {
            if (cap_.SinirDoldu(gidenMesajSayisi)) {
                cap_.limitRaporuYaz(gidenMesajSayisi);
                return;
            }
            // Asked again right before the send: another workstation may meanwhile have
            // switched notices off, dropped the plan row or sent this notice.
            if (!plan_.MesajGidecek(0, aday.kacGunKaldi)) continue;
            if (plan_.MesajGitti(aday.dosyaId, 0, aday.kacGunKaldi)) continue;

            const GeciciKayit kayit = GeciciKayit::oku(aday.satir, bugun);
            DeclarationReport::olustur(rapor, dm_, bugun, kayit.raporBilgisi());
            notice_.MailGonder(aday.satir, rapor.dosyaIcerigi(), kayit.rejim.firmaId,
                               kayit.rejim.beyannameTuru, kayit.kacGunKaldi);
        }
    }
    // Records after the last one sent for would each have tested the cap: the log is read once
    // more so a cap reached meanwhile is still reported.
    if (sonrakiKayitVar && cap_.SinirDoldu(gidenMesajSayisi, true))
        cap_.limitRaporuYaz(gidenMesajSayisi);
}
