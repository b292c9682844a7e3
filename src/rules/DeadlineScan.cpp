#include "rules/DeadlineScan.h"

#include <QSqlRecord>

#include "data/DataModule.h"
#include "data/RowView.h"
#include "helpers/Clock.h"
#include "mail/NoticeMail.h"
#include "plan/MessagePlan.h"
#include "report/BalanceReport.h"
#include "report/DeclarationReport.h"
#include "rules/DueNotices.h"
#include "rules/HourlyCap.h"

DeadlineScan::DeadlineScan(const TDM1& dm, Console& console, HourlyCap& cap, MessagePlan& plan,
                           NoticeMail& notice, const Clock& clock)
    : dm_(dm), console_(console), cap_(cap), plan_(plan), notice_(notice), clock_(clock) {}

QList<WatchedDeclaration> DeadlineScan::collectCandidates(const QDate& today, const QSet<int>& days,
                                                          const QSet<qint64>& sentPairs,
                                                          bool& moreRecordsFollow) {
    QList<WatchedDeclaration> candidates;
    qint64 lastCandidateIndex = -1;
    // Only the records due for a notice are decoded and kept; the rest are judged by the few
    // columns that decide it and dropped.
    const qint64 rows =
        DueNotices::forEachOpenRecord(dm_, [&](const DueNotices::OpenRecord& record) {
            const int day = WatchedDeclaration::daysUntil(record.periodEnd, today);
            if (!DueNotices::isDue(record.dosyaId, day, days, sentPairs)) return true;
            candidates.append(WatchedDeclaration::read(record.row.record(), today));
            lastCandidateIndex = record.index;
            return true;
        });
    moreRecordsFollow = rows > lastCandidateIndex + 1;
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
        dm_.forEachRow(WatchedDeclaration::openRecordsQuery(), {}, [&anyRecord](const RowView&) {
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
