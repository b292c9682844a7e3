/*
 * Bridges Qt's HTTP server and the web console. handleRequest copies each parsed Qt request into a
 * WebRequest (method word, decoded path, query, lower-cased headers, body and peer address),
 * passes it to WebSite::answer, and writes the returned status, content type, body and headers
 * back through a responder. Because handleRequest returns true for every request, the site alone
 * decides every answer, 404s included.
 */
#include "web/WebServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QTcpSocket>

#include "web/WebSite.h"

namespace {
// Gives the upper-case word the route table compares against. Any method not listed becomes
// "OTHER", which no route has, so it draws 404 or 405.
QByteArray methodWord(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        case QHttpServerRequest::Method::Options:
            return "OPTIONS";
        case QHttpServerRequest::Method::Patch:
            return "PATCH";
        default:
            return "OTHER";
    }
}

// An IPv4 client reached over an IPv6 socket is shown and throttled as the IPv4 address it is.
QHostAddress plainAddress(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}
}  // namespace

WebServer::WebServer(WebSite& site, QObject* parent) : QAbstractHttpServer(parent), site_(site) {}

bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    WebRequest in;
    in.method = methodWord(request.method());
    // The path is decoded here, once, so the site's checks for ".." and backslashes also catch
    // %2e%2e and %5c.
    in.path = request.url().path(QUrl::FullyDecoded);
    in.query = request.query();
    for (const auto& [name, value] : request.headers()) {
        // Lower-casing gives every header one spelling: Content-Type and content-type land on the
        // same key, which is the one WebSite looks up.
        const QByteArray key = name.toLower();
        // A repeated header keeps its first value.
        if (!in.headers.contains(key)) in.headers.insert(key, value);
    }
    in.body = request.body();
    // The socket's peer is preferred; the request's own remote address is used when there is no
    // socket.
    in.peer = plainAddress(socket ? socket->peerAddress() : request.remoteAddress());

    // The site's int status is cast straight to Qt's status enum. The site has already added every
    // header, the security ones included.
    const WebResponse out = site_.answer(std::move(in));
    QHttpServerResponse response(out.contentType, out.body,
                                 static_cast<QHttpServerResponse::StatusCode>(out.status));
    for (const auto& [name, value] : out.headers) response.addHeader(name, value);
    response.write(makeResponder(request, socket));
    return true;
}

void WebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    // handleRequest answers every request; this is here because the base class asks for it.
    QHttpServerResponse response(QHttpServerResponse::StatusCode::NotFound);
    response.write(makeResponder(request, socket));
}
