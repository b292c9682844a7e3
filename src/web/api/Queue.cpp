/*
 * Shows the outgoing queue to the status page and lets a user reopen queued rows. queue reads up
 * to a limit of rows from QueueRows, labels each one held, failing or waiting, and adds its age
 * against the clock. retry takes exactly one of a row id or all, releases through QueueAttempts,
 * drops the cached queue status and logs the user's action to the console.
 */
#include <QJsonArray>
#include <QJsonObject>

#include "console/Console.h"
#include "helpers/Clock.h"
#include "rules/QueueAttempts.h"
#include "rules/QueueRows.h"
#include "web/api/Api.h"
#include "web/api/DataAnswers.h"

WebResponse Api::queue(const WebRequest& request, WebContext& context) {
    int limit = QueueRows::DefaultLimit;
    // A limit that is present but empty or not a whole number gets 400, unlike an absent one.
    if (request.query.hasQueryItem(QStringLiteral("limit"))) {
        const auto n =
            DataAnswers::wholeNumber(request.query.queryItemValue(QStringLiteral("limit")));
        if (!n || *n < 1)
            return WebResponse::error(400, QStringLiteral("limit bir pozitif tam sayı olmalı."));
        // A limit above QueueRows::MaxLimit is cut down to it rather than refused.
        limit = int(qMin<qint64>(*n, QueueRows::MaxLimit));
    }
    QueueRows rows;
    try {
        rows = QueueRows::read(context.dm, limit);
    } catch (const std::exception& e) {
        return DataAnswers::unavailable(context.dm, QStringLiteral("Kuyruk okunamadı"), e);
    }
    const QDateTime now = context.clock.now();
    QJsonArray list;
    for (const QueueRows::Row& r : rows.rows) {
        // Held wins over attempts: a held row with 3 failed attempts reads "held", and a row that
        // is not held and has 0 attempts reads "waiting".
        const QString state = r.held           ? QStringLiteral("held")
                              : r.attempts > 0 ? QStringLiteral("failing")
                                               : QStringLiteral("waiting");
        // age_seconds is clamped at 0 when the added time is ahead of now, and is null when the
        // added time is unknown.
        list.append(QJsonObject{
            {QStringLiteral("id"), r.id},
            {QStringLiteral("recipients"), r.recipients},
            {QStringLiteral("subject"), r.subject},
            {QStringLiteral("added"), DataAnswers::time(r.added)},
            {QStringLiteral("age_seconds"), r.added.isValid()
                                                ? QJsonValue(qMax<qint64>(0, r.added.secsTo(now)))
                                                : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("attempts"), r.attempts},
            {QStringLiteral("last_error_kind"), r.lastErrorKind},
            {QStringLiteral("last_error"), r.lastError},
            {QStringLiteral("held"), r.held},
            {QStringLiteral("state"), state},
        });
    }
    return WebResponse::json(QJsonObject{
        {QStringLiteral("queue_length"), rows.queueLength},
        {QStringLiteral("failing"), rows.failing},
        {QStringLiteral("held"), rows.held},
        {QStringLiteral("truncated"), rows.truncated},
        {QStringLiteral("rows"), list},
    });
}

WebResponse Api::retry(const WebRequest& request, WebContext& context) {
    const QJsonObject body = request.json();
    const bool all = body.value(QStringLiteral("all")).toBool(false);
    const QJsonValue idValue = body.value(QStringLiteral("id"));
    std::optional<qint64> id;
    // A JSON number counts as an id only when it is whole: 7 and 7.0 give 7, while 7.5 gives none.
    // A string goes through wholeNumber, so " 7 " gives 7.
    if (idValue.isDouble()) {
        const double d = idValue.toDouble();
        if (d == double(qint64(d))) id = qint64(d);
    } else if (idValue.isString()) {
        id = DataAnswers::wholeNumber(idValue.toString());
    }
    // Exactly one of the two must be named: all together with an id, or neither, is refused.
    if (all == id.has_value())
        return WebResponse::error(
            400, QStringLiteral("İstek ya bir kuyruk satırı (\"id\") ya da tümü (\"all\": true) "
                                "belirtmeli."));
    QueueAttempts::Release released;
    try {
        const QueueAttempts attempts(context.dm);
        // *id is read only when all is false, and the check above leaves that case only when an id
        // is present.
        released = all ? attempts.releaseEveryRow() : attempts.releaseRow(*id);
        // The status page shows the released rows as waiting at its next poll, not a second later.
        context.queueStatus->drop();
    } catch (const std::exception& e) {
        return DataAnswers::unavailable(
            context.dm, QStringLiteral("Kuyruk satırı yeniden denemeye açılamadı"), e);
    }
    // A release that queued nothing answers 404 with the message QueueAttempts gave.
    if (!released.queued) return WebResponse::error(404, released.message);
    context.console.KonsolaYaz(
        QStringLiteral("Web: %1 ").arg(request.author()) +
            (all ? QStringLiteral("tüm kuyruk satırlarını yeniden denemeye açtı (%1 satır).")
                       .arg(released.cleared)
                 : QStringLiteral("%1 numaralı kuyruk satırını yeniden denemeye açtı.").arg(*id)),
        Renk::Black);
    return WebResponse::json(QJsonObject{{QStringLiteral("released"), released.cleared},
                                         {QStringLiteral("message"), released.message}});
}
