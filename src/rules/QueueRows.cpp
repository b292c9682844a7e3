/*
 * Reads a summary of the outgoing mail queue: three counts over the queue joined to its attempt
 * records, then one page of rows in order of when they were added, each with its attempt count and
 * last error. The counts come from one statement and the page from a second, so both reflect the
 * tables as each statement found them.
 */
#include "rules/QueueRows.h"

#include <QSqlRecord>

#include "data/DataModule.h"
#include "data/SqlDialect.h"
#include "data/SqlValue.h"
#include "helpers/SecretScrubber.h"

QueueRows QueueRows::read(const TDM1& dm, int limit) {
    using namespace SqlValue;
    QueueRows q;
    // Any limit below 1 becomes 1 and any above MaxLimit becomes MaxLimit.
    limit = qBound(1, limit, MaxLimit);

    const QList<QSqlRecord> counts = dm.readAll(QStringLiteral(
        "SELECT COUNT(*), SUM(CASE WHEN D.BEKLETILIYOR = 1 THEN 1 ELSE 0 END), "
        "SUM(CASE WHEN D.EPOSTAQUEID IS NOT NULL AND (D.BEKLETILIYOR IS NULL OR "
        "D.BEKLETILIYOR <> 1) THEN 1 ELSE 0 END) FROM EPOSTAQUE Q LEFT JOIN EPOSTADENEME D "
        "ON D.EPOSTAQUEID = Q.EPOSTAQUEID"));
    // With no row returned, the three counts keep the values QueueRows starts with.
    if (!counts.isEmpty()) {
        q.queueLength = int(integer(counts.first().value(0)));
        q.held = int(integer(counts.first().value(1)));
        q.failing = int(integer(counts.first().value(2)));
    }

    QVariantList binds;
    QString sql = QStringLiteral(
        "SELECT Q.EPOSTAQUEID, Q.KIMEGIDECEK, Q.KONU, Q.EKLEMEZAMANI, D.DENEMESAYISI, "
        "D.SONHATATURU, D.SONHATA, D.BEKLETILIYOR FROM EPOSTAQUE Q LEFT JOIN EPOSTADENEME D "
        "ON D.EPOSTAQUEID = Q.EPOSTAQUEID ORDER BY Q.EKLEMEZAMANI, Q.EPOSTAQUEID");
    // One row more than the limit is asked for, so that more rows can be detected without counting
    // them. With a limit of 50, a 51st row sets truncated and is dropped.
    sql += dm.dialect().pageClause(0, limit + 1, binds);
    for (const QSqlRecord& r : dm.readAll(sql, binds)) {
        if (q.rows.size() == limit) {
            q.truncated = true;
            break;
        }
        Row row;
        row.id = integer(r.value(0));
        row.recipients = text(r.value(1));
        row.subject = text(r.value(2));
        row.added = dateTime(r.value(3));
        row.attempts = int(integer(r.value(4)));
        row.lastErrorKind = text(r.value(5));
        row.lastError = SecretScrubber::scrub(text(r.value(6)));
        row.held = boolean(r.value(7));
        q.rows.append(row);
    }
    return q;
}
