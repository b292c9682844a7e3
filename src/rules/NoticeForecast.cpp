#include "rules/NoticeForecast.h"

#include <QHash>
#include <QJsonArray>
#include <QSqlRecord>
#include <algorithm>

#include "data/DataModule.h"
#include "data/Lookups.h"
#include "data/RowView.h"
#include "declaration/WatchedDeclaration.h"
#include "helpers/Clock.h"
#include "helpers/RegionalFormat.h"
#include "mail/NoticeMail.h"
#include "plan/MessagePlan.h"
#include "rules/DueNotices.h"

namespace {

struct Candidate {
    int dayOffset;
    qint64 index;  // the record's place in the statement: the scan's order within a day
    WatchedDeclaration declaration;
};

}  // namespace

NoticeForecast NoticeForecast::read(const TDM1& dm, const Clock& clock, int days) {
    NoticeForecast f;
    f.days = qBound(1, days, MaxDays);
    f.from = clock.today();
    f.to = f.from.addDays(f.days - 1);

    MessagePlan plan(dm, clock);
    f.noticesEnabled = plan.noticesEnabled();
    // Empty while the switch is off: then nothing is due on any day.
    const QSet<int> planned = plan.plannedDays(0);
    if (planned.isEmpty()) return f;
    QSet<qint64> sent = plan.sentPairs(0, planned);

    QList<Candidate> candidates;
    DueNotices::forEachOpenRecord(dm, [&](const DueNotices::OpenRecord& record) {
        // A day count d falls on the day k where the whole days to the end, less k, cut toward
        // zero, give d: k is the end's distance less d, or one more where the cut goes up
        // (after the end, with a time of day). Both are asked of the scan's own day count, so
        // only a few days are tried per record however long the forecast.
        const qint64 toEnd = f.from.daysTo(record.periodEnd.date());
        QList<int> offsets;
        for (const int d : planned) {
            for (const qint64 k : {toEnd - d, toEnd - d + 1}) {
                if (k < 0 || k >= f.days || offsets.contains(int(k))) continue;
                const QDate day = f.from.addDays(k);
                const int daysLeft = WatchedDeclaration::daysUntil(record.periodEnd, day);
                if (!DueNotices::isDue(record.dosyaId, daysLeft, planned, sent)) continue;
                offsets.append(int(k));
                candidates.append(
                    {int(k), record.index, WatchedDeclaration::read(record.row.record(), day)});
            }
        }
        return true;
    });
    // Day by day, each day in the scan's order: a notice sent on one day is in the log the next,
    // and one record listed twice for a day (two open records of one file) goes once.
    std::stable_sort(
        candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.dayOffset != b.dayOffset ? a.dayOffset < b.dayOffset : a.index < b.index;
        });
    // Many notices are for one customer: its name is asked of the database once.
    QHash<int, QString> customers;
    for (const Candidate& c : candidates) {
        const WatchedDeclaration& d = c.declaration;
        const qint64 pair = MessagePlan::pairKey(d.dosyaId, d.daysLeft);
        if (sent.contains(pair)) continue;
        const QStringList recipients = NoticeMail::recipients(dm, plan, d);
        // Without a recipient the notice mail sends nothing and logs nothing.
        if (recipients.isEmpty()) continue;
        sent.insert(pair);
        Notice n;
        n.date = f.from.addDays(c.dayOffset);
        n.dosyaId = d.dosyaId;
        n.daysLeft = d.daysLeft;
        n.registrationNumber = d.tescilNo;
        const auto known = customers.constFind(d.companyId);
        n.customer =
            known != customers.constEnd()
                ? *known
                : *customers.insert(d.companyId, FirmaAdiGetir(dm, QString::number(d.companyId)));
        n.declarationKind = d.kindText();
        n.recipients = recipients;
        f.notices.append(n);
    }
    std::stable_sort(f.notices.begin(), f.notices.end(), [](const Notice& a, const Notice& b) {
        return a.date != b.date ? a.date < b.date : a.dosyaId < b.dosyaId;
    });
    return f;
}

QJsonObject NoticeForecast::json() const {
    QJsonArray list;
    for (const Notice& n : notices) {
        list.append(QJsonObject{
            {QStringLiteral("date"), n.date.toString(Qt::ISODate)},
            {QStringLiteral("DOSYAID"), n.dosyaId},
            {QStringLiteral("KACGUNKALA"), n.daysLeft},
            {QStringLiteral("registration_number"), n.registrationNumber},
            {QStringLiteral("customer"), n.customer},
            {QStringLiteral("declaration_kind"), n.declarationKind},
            {QStringLiteral("recipients"), QJsonArray::fromStringList(n.recipients)},
        });
    }
    return QJsonObject{
        {QStringLiteral("days"), days},
        {QStringLiteral("from"), from.toString(Qt::ISODate)},
        {QStringLiteral("to"), to.toString(Qt::ISODate)},
        {QStringLiteral("notices_enabled"), noticesEnabled},
        {QStringLiteral("notices"), list},
    };
}

QString NoticeForecast::plainText() const {
    const RegionalFormat& rf = RegionalFormat::instance();
    QStringList out;
    out << QStringLiteral("Yaklaşan uyarılar: %1 - %2 (%3 gün)")
               .arg(rf.dateFieldText(from.startOfDay()), rf.dateFieldText(to.startOfDay()))
               .arg(days);
    if (!noticesEnabled) {
        out << QStringLiteral(
            "Süre uyarıları kapalı (SABITLER.GECICIMAILGONDERIMACIK); hiçbir uyarı "
            "gönderilmeyecek.");
        return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    if (notices.isEmpty()) {
        out << QStringLiteral("Bu günlerde gönderilecek uyarı yok.");
        return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    out << QString();
    out << QStringLiteral("%1  %2  %3  %4  %5  %6")
               .arg(QStringLiteral("Tarih").leftJustified(10),
                    QStringLiteral("DOSYAID").rightJustified(8),
                    QStringLiteral("Gün").rightJustified(5),
                    QStringLiteral("Tescil No").leftJustified(18),
                    QStringLiteral("Müşteri").leftJustified(24), QStringLiteral("Alıcılar"));
    for (const Notice& n : notices) {
        QString customer = n.customer;
        if (customer.size() > 24) customer = customer.left(23) + QChar(0x2026);
        out << QStringLiteral("%1  %2  %3  %4  %5  %6")
                   .arg(
                       rf.dateFieldText(n.date.startOfDay()).leftJustified(10),
                       QString::number(n.dosyaId).rightJustified(8),
                       QString::number(n.daysLeft).rightJustified(5),
                       (n.registrationNumber.isEmpty() ? QStringLiteral("-") : n.registrationNumber)
                           .leftJustified(18),
                       customer.leftJustified(24), n.recipients.join(QStringLiteral(", ")));
    }
    out << QString();
    out << QStringLiteral("Toplam %1 uyarı.").arg(notices.size());
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
