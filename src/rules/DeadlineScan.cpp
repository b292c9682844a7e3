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
class DateCache {
public:
    QDateTime read(const QVariant& value) {
        if (value.typeId() != QMetaType::QString) return SqlValue::dateTime(value);
        const QString text = value.toString();
        const auto found = dates_.constFind(text);
        if (found != dates_.constEnd()) return *found;
        // Bounded, so a database of all-different dates cannot make the scan grow.
        if (dates_.size() >= 4096) dates_.clear();
        const QDateTime date = SqlValue::dateTime(value);
        dates_.insert(text, date);
        return date;
    }

private:
    QHash<QString, QDateTime> dates_;
};

// The columns of the open-records statement the filter reads, by position.
struct Columns {
    int rejimKodu, end, extendedEnd, dosyaId;
    explicit Columns(const QSqlRecord& r)
        : rejimKodu(r.indexOf(QStringLiteral("REJIMKODU"))),
          end(r.indexOf(QStringLiteral("SUREBITISTARIHI"))),
          extendedEnd(r.indexOf(QStringLiteral("EKSUREBITISTARIHI"))),
          dosyaId(r.indexOf(QStringLiteral("DOSYAID"))) {}
};

}  // namespace

DeadlineScan::DeadlineScan(const TDM1& dm, Console& console, HourlyCap& cap, MessagePlan& plan,
                           NoticeMail& notice, const Clock& clock)
    : dm_(dm), console_(console), cap_(cap), plan_(plan), notice_(notice), clock_(clock) {}

QList<WatchedDeclaration> DeadlineScan::collectCandidates(const QDate& today, const QSet<int>& days,
                                                    const QSet<qint64>& sentPairs,
                                                    bool& moreRecordsFollow) {
    using namespace SqlValue;
    QList<WatchedDeclaration> candidates;
    DateCache dates;
    std::optional<Columns> k;
    qint64 rowIndex = 0;
    qint64 lastCandidateIndex = -1;
    // Only the records due for a notice are decoded and kept; the rest are judged by the few
    // columns that decide it and dropped.
    dm_.forEachRow(WatchedDeclaration::openRecordsQuery(), {}, [&](const RowView& q) {
        if (!k) k.emplace(q.record());
        const qint64 index = rowIndex++;
        // A record without a declaration file, or whose regime is no temporary one, has no
        // type, customer or closing rule: there is nothing meaningful to announce.
        if (WatchedDeclaration::kindOf(text(q.value(k->rejimKodu))) == BeyannameTuru::Other)
            return true;
        const QDateTime periodEnd = dates.read(
            WatchedDeclaration::periodEndValue(q.value(k->end), q.value(k->extendedEnd)));
        // Without an end date there is no day count to plan for.
        if (!periodEnd.isValid()) return true;
        const int day = WatchedDeclaration::daysUntil(periodEnd, today);
        if (!days.contains(day)) return true;
        const int dosyaId = static_cast<int>(integer(q.value(k->dosyaId)));
        if (sentPairs.contains(MessagePlan::pairKey(dosyaId, day))) return true;
        candidates.append(WatchedDeclaration::read(q.record(), today));
        lastCandidateIndex = index;
        return true;
    });
    moreRecordsFollow = rowIndex > lastCandidateIndex + 1;
    return candidates;
}

void DeadlineScan::BeyannameKontrolEtMesajGonder() {
    // The run date is taken once: a scan that crosses midnight counts every record from the
    // day it started.
    const QDate today = clock_.today();

    cap_.start(plan_);
    int sentAddresses = 0;
    if (cap_.capReached(sentAddresses)) {
        // The report only when there was a record to stop at.
        bool anyRecord = false;
        dm_.forEachRow(WatchedDeclaration::openRecordsQuery(), {},
                          [&anyRecord](const RowView&) {
                              anyRecord = true;
                              return false;
                          });
        if (anyRecord) cap_.writeCapReport(sentAddresses);
        return;
    }

    BalanceReport report(dm_, clock_);
    QSet<int> scannedDays;
    bool moreRecordsFollow = false;
    // A plan row another workstation adds during the scan names a new day count: its records
    // are collected in one more pass before the scan ends.
    for (;;) {
        const QSet<int> days = plan_.plannedDays(0) - scannedDays;
        if (days.isEmpty()) break;
        scannedDays += days;
        const QList<WatchedDeclaration> candidates =
            collectCandidates(today, days, plan_.sentPairs(0, days), moreRecordsFollow);
        for (const WatchedDeclaration& candidate : candidates) {
            if (cap_.capReached(sentAddresses)) {
                cap_.writeCapReport(sentAddresses);
                return;
            }
            // Asked again right before the send: another workstation may meanwhile have
            // switched notices off, dropped the plan row or sent this notice.
            if (!plan_.MesajGidecek(0, candidate.daysLeft)) continue;
            if (plan_.MesajGitti(candidate.dosyaId, 0, candidate.daysLeft)) continue;

            DeclarationReport::build(report, dm_, today, candidate);
            notice_.MailGonder(candidate, report.fileContent());
        }
    }
    // Records after the last one sent for would each have tested the cap: the log is read once
    // more so a cap reached meanwhile is still reported.
    if (moreRecordsFollow && cap_.capReached(sentAddresses, true))
        cap_.writeCapReport(sentAddresses);
}
