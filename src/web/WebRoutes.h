#pragma once

#include <QList>

#include "web/WebExchange.h"

class WebSite;

// Who may call a route.
enum class WebAccess {
    Public,   // anyone: the login page and its call, the assets, /saglik
    Viewer,   // a logged-in izleyici or yonetici
    Manager,  // a logged-in yonetici
    Metrics,  // a logged-in user, or monitoring with "Authorization: Bearer [web] metrics_token"
};

// One route of the web console. Without a session a page answers 302 to /giris, anything else
// 401; a POST needs the session's X-CSRF-Token and a JSON body.
struct WebRoute {
    const char* method;  // "GET" or "POST"
    const char* path;    // the whole path, or its beginning when prefix is set
    bool prefix;
    bool page;  // an HTML page a person opens (not data)
    WebAccess access;
    WebResponse (*handler)(const WebRequest& request, WebSite& site);
};

namespace WebRoutes {
// Every route the console answers.
const QList<WebRoute>& all();
}  // namespace WebRoutes
