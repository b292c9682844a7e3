#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <exception>

#include "data/DataModule.h"
#include "helpers/ErrorText.h"
#include "helpers/SecretScrubber.h"
#include "web/WebExchange.h"

// What the shared-data handlers answer alike.
namespace DataAnswers {

// After the web's connection failed: made again when the server dropped it (a restarted
// database), so the next request of any page finds it working. A server still away leaves it
// for the next request to try.
inline void reconnect(TDM1& dm) {
    try {
        dm.refreshConnection();
    } catch (const std::exception&) {
    }
}

// The shared data could not be read or written: 503 with the reason, never a secret; the
// connection is made again for the next request.
inline WebResponse unavailable(TDM1& dm, const QString& what, const std::exception& e) {
    reconnect(dm);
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
