#pragma once

#include <QAbstractHttpServer>

class WebSite;

// Qt's HTTP server under the web console: turns each request into a WebRequest, lets the site
// answer it and writes the answer. Created, listening and answering on the web's thread.
class WebServer : public QAbstractHttpServer {
public:
    explicit WebServer(WebSite& site, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    WebSite& site_;
};
