#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <exception>

#include "helpers/ErrorText.h"
#include "helpers/SecretScrubber.h"
#include "web/WebExchange.h"

// What the shared-data handlers answer alike.
namespace DataAnswers {

// The shared data could not be read or written: 503 with the reason, never a secret.
inline WebResponse unavailable(const QString& what, const std::exception& e) {
    return WebResponse::error(503,
                              what + QStringLiteral(": ") + SecretScrubber::scrub(errorText(e)));
}

// A local time as the pages read it ("yyyy-MM-ddTHH:mm:ss"), null when unknown.
inline QJsonValue time(const QDateTime& t) {
    return t.isValid() ? QJsonValue(t.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

// A whole number from a query parameter or a JSON value; none when it is not one.
inline std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

}  // namespace DataAnswers
