/*
 * Answers the forecast request: an optional "days" query parameter, checked against
 * 1..NoticeForecast::MaxDays, sets how far ahead NoticeForecast::read looks with the shared data
 * and clock. A bad value gets 400, and a failed read gets 503.
 */
#include "rules/NoticeForecast.h"
#include "web/api/Api.h"
#include "web/api/DataAnswers.h"

WebResponse Api::forecast(const WebRequest& request, WebContext& context) {
    int days = NoticeForecast::DefaultDays;
    const QString text = request.query.queryItemValue(QStringLiteral("days"));
    // A missing or blank parameter keeps the default, and wholeNumber trims, so " 7 " reads as 7.
    if (!text.trimmed().isEmpty()) {
        const auto n = DataAnswers::wholeNumber(text);
        if (!n || *n < 1 || *n > NoticeForecast::MaxDays)
            return WebResponse::error(
                400, QStringLiteral("Gün sayısı 1 ile %1 arasında bir tam sayı olmalı.")
                         .arg(NoticeForecast::MaxDays));
        days = int(*n);
    }
    try {
        return WebResponse::json(NoticeForecast::read(context.dm, context.clock, days).json());
    } catch (const std::exception& e) {
        return DataAnswers::unavailable(context.dm, QStringLiteral("Yaklaşan uyarılar okunamadı"),
                                        e);
    }
}
