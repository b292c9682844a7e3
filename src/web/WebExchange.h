#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <optional>

// What a browser may do: izleyici reads, yonetici also switches, retries, saves the settings
// and sends the test mail.
enum class WebRole { Viewer, Manager };

// The stored and typed word of a role ("izleyici", "yonetici"), and back; none for another word.
QString roleWord(WebRole role);
std::optional<WebRole> roleNamed(const QString& word);

// One request as the handlers see it: parsed once by the server, the session already checked.
struct WebRequest {
    QByteArray method;  // "GET", "POST"
    QString path;       // percent-decoded, without the query
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    QHostAddress peer;
    // Who is logged in (empty on a public route) and what they may do.
    QString user;
    WebRole role = WebRole::Viewer;
    // The session's CSRF token (empty without a session): /api/oturum hands it to the page.
    QByteArray csrf;

    // "user@address", the way every console line of a browser's change names its author.
    QString author() const { return user + QLatin1Char('@') + peer.toString(); }
    // The body as a JSON object; an empty object when it is none.
    QJsonObject json() const;
};

// One answer. The server adds the security headers to every answer; handlers only say what
// is theirs.
struct WebResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    static WebResponse json(const QJsonObject& object, int status = 200);
    // {"error": message} with a Turkish message for the page to show.
    static WebResponse error(int status, const QString& message);
    static WebResponse bytes(QByteArray contentType, QByteArray body, int status = 200);
};
