/*
 * Serves one page of the sent-mail log under a filter taken from the query: an optional day range,
 * recipient and subject text, a DOSYAID, a page and a page size. Each parameter is checked before
 * any read, and a bad one gets 400. SentLog::read then returns the rows, which are turned into
 * JSON with the kind spelled out.
 */
#include "plan/SentLog.h"

#include <QJsonArray>
#include <QJsonObject>

#include "web/api/Api.h"
#include "web/api/DataAnswers.h"

namespace {

// A day of the filter: empty for none; "yyyy-MM-dd" (the date input's form) or "dd.MM.yyyy".
std::optional<QDate> dayParameter(const QString& text, bool& ok) {
    // ok is set true first, so the same flag can be reused across calls; only a non-empty text
    // that neither format reads sets it false.
    ok = true;
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // The ISO form is tried first, then the day-first dotted form.
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid()) ok = false;
    return d;
}

}  // namespace

WebResponse Api::sentLog(const WebRequest& request, WebContext& context) {
    const QUrlQuery& q = request.query;
    auto value = [&q](const char* key) {
        return q.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    SentLog::Filter filter;
    bool ok = true;
    // A bad from returns before to is parsed, so the shared flag never carries one failure into
    // the other.
    if (const auto from = dayParameter(value("from"), ok); ok && from) filter.from = *from;
    if (!ok)
        return WebResponse::error(
            400, QStringLiteral("Başlangıç tarihi okunamadı: %1").arg(value("from")));
    if (const auto to = dayParameter(value("to"), ok); ok && to) filter.to = *to;
    if (!ok)
        return WebResponse::error(400,
                                  QStringLiteral("Bitiş tarihi okunamadı: %1").arg(value("to")));
    filter.recipient = value("recipient").trimmed();
    filter.subject = value("subject").trimmed();
    if (!value("dosyaid").trimmed().isEmpty()) {
        const auto id = DataAnswers::wholeNumber(value("dosyaid"));
        // Values outside int's range are refused, since the filter holds an int.
        if (!id || *id < std::numeric_limits<int>::min() || *id > std::numeric_limits<int>::max())
            return WebResponse::error(400, QStringLiteral("DOSYAID bir tam sayı olmalı."));
        filter.dosyaId = int(*id);
    }
    int page = 1;
    int pageSize = SentLog::DefaultPageSize;
    if (!value("page").isEmpty()) {
        const auto n = DataAnswers::wholeNumber(value("page"));
        // Pages run from 1 to 1000000, and the upper bound keeps the value within int.
        if (!n || *n < 1 || *n > 1000000)
            return WebResponse::error(
                400, QStringLiteral("Sayfa numarası 1 ya da daha büyük bir tam sayı olmalı."));
        page = int(*n);
    }
    if (!value("page_size").isEmpty()) {
        const auto n = DataAnswers::wholeNumber(value("page_size"));
        if (!n || *n < 1 || *n > SentLog::MaxPageSize)
            return WebResponse::error(
                400,
                QStringLiteral("Sayfa boyu 1 ile %1 arasında olmalı.").arg(SentLog::MaxPageSize));
        pageSize = int(*n);
    }

    SentLog::Page result;
    try {
        result = SentLog::read(context.dm, filter, page, pageSize);
    } catch (const std::exception& e) {
        return DataAnswers::unavailable(context.dm, QStringLiteral("Gönderilen mesajlar okunamadı"),
                                        e);
    }
    QJsonArray rows;
    for (const SentLog::Row& r : result.rows) {
        // Kind 0 is a notice and carries its days left; any other kind is a queue mail, with
        // days_left null.
        rows.append(QJsonObject{
            {QStringLiteral("time"), DataAnswers::time(r.time)},
            {QStringLiteral("dosyaid"), r.dosyaId},
            {QStringLiteral("kind"),
             r.kind == 0 ? QStringLiteral("notice") : QStringLiteral("queue")},
            {QStringLiteral("days_left"),
             r.kind == 0 ? QJsonValue(r.daysLeft) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("recipients"), r.recipients},
            {QStringLiteral("subject"), r.subject},
            {QStringLiteral("message_id"), r.messageId},
            {QStringLiteral("has_attachment"), r.hasAttachment},
        });
    }
    // page and page_size come from the read's result, not from the request.
    return WebResponse::json(QJsonObject{
        {QStringLiteral("page"), result.page},
        {QStringLiteral("page_size"), result.pageSize},
        {QStringLiteral("has_more"), result.hasMore},
        {QStringLiteral("rows"), rows},
    });
}
