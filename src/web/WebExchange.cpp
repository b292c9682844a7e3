/*
 * Maps web roles to and from their stored words, and builds JSON request and response bodies.
 */
#include "web/WebExchange.h"

#include <QJsonDocument>

QString roleWord(WebRole role) {
    // Any role other than Manager is written as izleyici.
    return role == WebRole::Manager ? QStringLiteral("yonetici") : QStringLiteral("izleyici");
}

std::optional<WebRole> roleNamed(const QString& word) {
    if (word == QLatin1String("yonetici")) return WebRole::Manager;
    if (word == QLatin1String("izleyici")) return WebRole::Viewer;
    // Matching is exact and case-sensitive, so "Yonetici" gives none.
    return std::nullopt;
}

QJsonObject WebRequest::json() const {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A body that is not a JSON object, including malformed JSON or an array, reads as an empty
    // object.
    return document.isObject() ? document.object() : QJsonObject();
}

WebResponse WebResponse::json(const QJsonObject& object, int status) {
    WebResponse response;
    response.status = status;
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

WebResponse WebResponse::error(int status, const QString& message) {
    // Errors reach the browser as an object with one "error" member holding the message, with the
    // given status.
    return json(QJsonObject{{QStringLiteral("error"), message}}, status);
}

WebResponse WebResponse::bytes(QByteArray contentType, QByteArray body, int status) {
    WebResponse response;
    response.status = status;
    response.contentType = std::move(contentType);
    response.body = std::move(body);
    return response;
}
