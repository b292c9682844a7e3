/*
 * Turns a Filter into bound WHERE conditions, adds the dialect's paging clause, and reads one page
 * of the log newest first. It asks for one row more than the page, and that extra row only sets
 * hasMore. containsPattern escapes typed text so that LIKE finds it literally anywhere in the
 * column.
 */
#include "plan/SentLog.h"

#include <QSqlRecord>
#include <QStringList>
#include <QVariantList>

#include "data/DataModule.h"
#include "data/SqlDialect.h"
#include "data/SqlValue.h"

QString SentLog::containsPattern(const QString& text) {
    QString pattern;
    pattern.reserve(text.size() + 2);
    pattern += QLatin1Char('%');
    // For example "50%_a" becomes "%50!%!_a%", each special character preceded by '!' and the
    // whole wrapped in '%'.
    for (const QChar c : text) {
        // "[" opens a character class on SQL Server; escaped, it is itself there too.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('[') ||
            c == QLatin1Char('!'))
            pattern += QLatin1Char('!');
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

SentLog::Page SentLog::read(const TDM1& dm, const Filter& filter, int page, int pageSize) {
    using namespace SqlValue;
    Page result;
    // A page of 0 or below becomes 1; a pageSize of 0 becomes 1 and one of 500 becomes 200.
    result.page = qMax(1, page);
    result.pageSize = qBound(1, pageSize, MaxPageSize);

    QStringList conditions;
    QVariantList binds;
    if (filter.from.isValid()) {
        conditions << QStringLiteral("GONDERIMZAMANI >= ?");
        binds << filter.from.startOfDay();
    }
    if (filter.to.isValid()) {
        conditions << QStringLiteral("GONDERIMZAMANI < ?");
        // The bound is strict and starts the following day, so the whole last day counts: a "to"
        // of 10 March gives GONDERIMZAMANI < 11 March 00:00.
        binds << filter.to.addDays(1).startOfDay();
    }
    if (!filter.recipient.isEmpty()) {
        // UPPER on both the column and the pattern makes the match ignore letter case.
        conditions << QStringLiteral("UPPER(KIMEGITTI) LIKE UPPER(?) ESCAPE '!'");
        binds << containsPattern(filter.recipient);
    }
    if (!filter.subject.isEmpty()) {
        conditions << QStringLiteral("UPPER(KONU) LIKE UPPER(?) ESCAPE '!'");
        binds << containsPattern(filter.subject);
    }
    if (filter.dosyaId) {
        conditions << QStringLiteral("DOSYAID = ?");
        binds << *filter.dosyaId;
    }
    QString sql = QStringLiteral(
        "SELECT GIDENMESAJLOGID, GONDERIMZAMANI, DOSYAID, KONUTURU, KACGUNKALA, KIMEGITTI, KONU, "
        "MESAJID, CASE WHEN EKI IS NULL THEN 0 ELSE 1 END AS EKIVAR FROM GIDENMESAJLOG");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // The id as a second key gives rows that share a time a fixed order, so paging neither repeats
    // nor skips them.
    sql += QStringLiteral(" ORDER BY GONDERIMZAMANI DESC, GIDENMESAJLOGID DESC");
    // One row more than the page: whether a next page exists, without counting the whole log.
    sql += dm.dialect().pageClause(qint64(result.page - 1) * result.pageSize, result.pageSize + 1,
                                   binds);

    const QList<QSqlRecord> rows = dm.readAll(sql, binds);
    for (const QSqlRecord& r : rows) {
        // With pageSize 50 and 51 rows back, 50 are kept and the 51st only sets hasMore.
        if (result.rows.size() == result.pageSize) {
            result.hasMore = true;
            break;
        }
        Row row;
        row.id = integer(r.value(0));
        row.time = dateTime(r.value(1));
        row.dosyaId = int(integer(r.value(2)));
        row.kind = int(integer(r.value(3)));
        row.daysLeft = int(integer(r.value(4)));
        row.recipients = text(r.value(5));
        row.subject = text(r.value(6));
        row.messageId = text(r.value(7));
        // EKIVAR is 0 or 1 from the CASE, so EKI itself is never fetched.
        row.hasAttachment = integer(r.value(8)) != 0;
        result.rows.append(row);
    }
    return result;
}
