#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "web/LoginThrottle.h"
#include "web/SessionStore.h"
#include "web/UserFile.h"
#include "web/WebContext.h"
#include "web/WebExchange.h"

// What the web console answers, independent of how the bytes travel: the routes with their
// access, the session and CSRF checks, logging in and out, the pages and assets built into the
// program, and the security headers on every answer. Lives on the web's thread.
class WebSite {
public:
    static constexpr const char* kSessionCookie = "zr_oturum";

    WebSite(WebContext& context, bool https);

    WebContext& context() { return context_; }

    // The answer to one request (user, role and csrf filled in here from its session).
    WebResponse answer(WebRequest request);

    // Route handlers.
    WebResponse page(const QString& file) const;
    WebResponse asset(const WebRequest& request) const;
    WebResponse login(const WebRequest& request);
    WebResponse logout(const WebRequest& request);

    // The built-in asset of that name (a file of src/web/assets), none when there is none or the
    // name is not a plain file name.
    static std::optional<QByteArray> assetBytes(const QString& name);

private:
    WebResponse route(WebRequest& request);
    std::optional<SessionStore::Session> sessionOf(const WebRequest& request);
    bool metricsTokenGiven(const WebRequest& request) const;
    // The users as the file holds them now; read again only when the file has changed.
    const QList<WebUser>& users();
    void addSecurityHeaders(const WebRequest& request, WebResponse& response) const;

    WebContext& context_;
    bool https_;
    SessionStore sessions_;
    LoginThrottle throttle_;
    UserFile userFile_;
    QList<WebUser> users_;
    QDateTime usersModified_;
    qint64 usersSize_ = -1;
};
