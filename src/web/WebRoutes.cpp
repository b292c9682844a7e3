/*
 * Builds the one route table the web console answers from: each entry pairs a method and a path
 * (exact, or a prefix) with a page flag, an access level and a handler that takes the request and
 * the site. Page routes serve one built-in HTML file through WebSite::page. Data routes go through
 * the data template, which hands the request and the site's shared context to a web/api handler.
 * WebSite::route scans this list for every request, so a path served by two methods, like
 * /api/ayarlar, needs one entry per method.
 */
#include "web/WebRoutes.h"

#include "web/WebSite.h"
#include "web/api/Api.h"

namespace {
// A handler of web/api/, given the context every handler gets.
template <WebResponse (*handler)(const WebRequest&, WebContext&)>
WebResponse data(const WebRequest& request, WebSite& site) {
    // Each instantiation is a separate plain function with no captured state, so its address fits
    // WebRoute::handler; the api handler gets the site's context, never the site itself.
    return handler(request, site.context());
}

// The page of one asset file.
#define ZR_PAGE(file) \
    [](const WebRequest&, WebSite& site) { return site.page(QStringLiteral(file)); }
}  // namespace

// The table is a function-local static, built once on the first call; C++ makes that first
// initialisation thread-safe, and the returned reference stays valid until the program exits.
const QList<WebRoute>& WebRoutes::all() {
    using A = WebAccess;
    // ZR_PAGE lambdas capture nothing, so they convert to the handler function pointer.
    // WebSite::route keeps the last entry whose path and method both match. A prefix entry such as
    // /static/ only matches paths longer than itself, so a bare /static/ gets 404.
    static const QList<WebRoute> routes{
        // Pages.
        {"GET", "/", false, true, A::Viewer, ZR_PAGE("durum.html")},
        {"GET", "/konsol", false, true, A::Viewer, ZR_PAGE("konsol.html")},
        {"GET", "/kuyruk", false, true, A::Viewer, ZR_PAGE("kuyruk.html")},
        {"GET", "/gonderilenler", false, true, A::Viewer, ZR_PAGE("gonderilenler.html")},
        {"GET", "/yaklasan", false, true, A::Viewer, ZR_PAGE("yaklasan.html")},
        {"GET", "/bakiye", false, true, A::Viewer, ZR_PAGE("bakiye.html")},
        {"GET", "/ayarlar", false, true, A::Viewer, ZR_PAGE("ayarlar.html")},
        {"GET", "/giris", false, true, A::Public, ZR_PAGE("giris.html")},
        {"GET", "/static/", true, false, A::Public,
         [](const WebRequest& request, WebSite& site) { return site.asset(request); }},
        // Logging in and out.
        {"POST", "/api/giris", false, false, A::Public,
         [](const WebRequest& request, WebSite& site) { return site.login(request); }},
        {"POST", "/api/cikis", false, false, A::Viewer,
         [](const WebRequest& request, WebSite& site) { return site.logout(request); }},
        {"GET", "/api/oturum", false, false, A::Viewer, data<Api::session>},
        // The serving program.
        {"GET", "/api/durum", false, false, A::Viewer, data<Api::status>},
        {"GET", "/api/konsol", false, false, A::Viewer, data<Api::consoleLines>},
        {"POST", "/api/anahtar", false, false, A::Manager, data<Api::setSwitch>},
        {"POST", "/api/simdi-kontrol", false, false, A::Manager, data<Api::checkNow>},
        // The shared data.
        {"GET", "/api/kuyruk", false, false, A::Viewer, data<Api::queue>},
        {"POST", "/api/kuyruk/yeniden", false, false, A::Manager, data<Api::retry>},
        {"GET", "/api/gonderilenler", false, false, A::Viewer, data<Api::sentLog>},
        {"GET", "/api/yaklasan", false, false, A::Viewer, data<Api::forecast>},
        {"GET", "/bakiye-listesi/", true, false, A::Viewer, data<Api::balanceList>},
        {"GET", "/api/ayarlar", false, false, A::Viewer, data<Api::settings>},
        {"POST", "/api/ayarlar", false, false, A::Manager, data<Api::saveSettings>},
        {"POST", "/api/test-mail", false, false, A::Manager, data<Api::testMail>},
        {"GET", "/api/test-mail", false, false, A::Viewer, data<Api::testMailStatus>},
        // Monitoring.
        {"GET", "/saglik", false, false, A::Public, data<Api::health>},
        {"GET", "/metrics", false, false, A::Metrics, data<Api::metrics>},
    };
    return routes;
}
