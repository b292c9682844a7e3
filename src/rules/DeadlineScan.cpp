#include "rules/DeadlineScan.h"

#include <QHash>
#include <QSqlRecord>
#include <optional>

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "helpers/Clock.h"
#include "mail/NoticeMail.h"
#include "plan/MessagePlan.h"
#include "report/BalanceReport.h"
#include "report/DeclarationReport.h"
#include "rules/HourlyCap.h"

namespace {

// Parsed end dates by their stored text: many records share a date, and parsing the text is
// most of what an open record that is not due costs.
class TarihOnbellegi {
public:
    QDateTime read(const QVariant& value) {
        if (value.typeId() != QMetaType::QString) return SqlValue::dateTime(value);
        const QString text = value.toString();
        const auto bulunan = tarihler_.constFind(text);
        if (bulunan != tarihler_.constEnd()) return *bulunan;
        // Bounded, so a database of all-different dates cannot make the scan grow.
        if (tarihler_.size() >= 4096) tarihler_.clear();
        const QDateTime tarih = SqlValue::dateTime(value);
        tarihler_.insert(text, tarih);
        return tarih;
    }

private:
    QHash<QString, QDateTime> tarihler_;
};

// The columns of the open-records statement the filter reads, by position.
struct Kolonlar {
    int rejimKodu, sureBitis, ekSureBitis, dosyaId;
    explicit Kolonlar(const QSqlRecord& r)
        : rejimKodu(r.indexOf(QStringLiteral("REJIMKODU"))),
          sureBitis(r.indexOf(QStringLiteral("SUREBITISTARIHI"))),
          ekSureBitis(r.indexOf(QStringLiteral("EKSUREBITISTARIHI"))),
          dosyaId(r.indexOf(QStringLiteral("DOSYAID"))) {}
};

}  // namespace

DeadlineScan::DeadlineScan(const TDM1& dm, Console& console, HourlyCap& cap, MessagePlan& plan,
                           NoticeMail& notice, const Clock& clock)
    : dm_(dm), console_(console), cap_(cap), plan_(plan), notice_(notice), clock_(clock) {}

QList<WatchedDeclaration> DeadlineScan::adaylariTopla(const QDate& bugun, const QSet<int>& gunler,
                                                    const QSet<qint64>& gidenler,
                                                    bool& sonrakiKayitVar) {
    using namespace SqlValue;
    QList<WatchedDeclaration> adaylar;
    TarihOnbellegi tarihler;
    std::optional<Kolonlar> k;
    qint64 sira = 0;
    qint64 sonAdaySirasi = -1;
    // Only the records due for a notice are decoded and kept; the rest are judged by the few
    // columns that decide it and dropped.
    dm_.forEachRow(WatchedDeclaration::openRecordsQuery(), {}, [&](const RowView& q) {
        if (!k) k.emplace(q.record());
        const qint64 buSira = sira++;
        // A record without a declaration file, or whose regime is no temporary one, has no
        // type, customer or closing rule: there is nothing meaningful to announce.
        if (WatchedDeclaration::kindOf(text(q.value(k->rejimKodu))) == BeyannameTuru::Other)
            return true;
        const QDateTime periodEnd = tarihler.read(
            WatchedDeclaration::periodEndValue(q.value(k->sureBitis), q.value(k->ekSureBitis)));
        // Without an end date there is no day count to plan for.
        if (!periodEnd.isValid()) return true;
        const int gun = WatchedDeclaration::daysUntil(periodEnd, bugun);
        if (!gunler.contains(gun)) return true;
        const int dosyaId = static_cast<int>(integer(q.value(k->dosyaId)));
        if (gidenler.contains(MessagePlan::pairKey(dosyaId, gun))) return true;
        adaylar.append(WatchedDeclaration::read(q.record(), bugun));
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

    cap_.start(plan_);
    int gidenMesajSayisi = 0;
    if (cap_.SinirDoldu(gidenMesajSayisi)) {
        // The report only when there was a record to stop at.
        bool kayitVar = false;
        dm_.forEachRow(WatchedDeclaration::openRecordsQuery(), {},
                          [&kayitVar](const RowView&) {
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
        const QSet<int> gunler = plan_.plannedDays(0) - taranmisGunler;
        if (gunler.isEmpty()) break;
        taranmisGunler += gunler;
        const QList<WatchedDeclaration> adaylar =
            adaylariTopla(bugun, gunler, plan_.sentPairs(0, gunler), sonrakiKayitVar);
        for (const WatchedDeclaration& aday : adaylar) {
            if (cap_.SinirDoldu(gidenMesajSayisi)) {
                cap_.limitRaporuYaz(gidenMesajSayisi);
                return;
            }
            // Asked again right before the send: another workstation may meanwhile have
            // switched notices off, dropped the plan row or sent this notice.
            if (!plan_.MesajGidecek(0, aday.daysLeft)) continue;
            if (plan_.MesajGitti(aday.dosyaId, 0, aday.daysLeft)) continue;

            DeclarationReport::build(rapor, dm_, bugun, aday);
            notice_.MailGonder(aday, rapor.fileContent());
        }
    }
    // Records after the last one sent for would each have tested the cap: the log is read once
    // more so a cap reached meanwhile is still reported.
    if (sonrakiKayitVar && cap_.SinirDoldu(gidenMesajSayisi, true))
        cap_.limitRaporuYaz(gidenMesajSayisi);
}
