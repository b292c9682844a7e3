#pragma once

#include "web/WebContext.h"
#include "web/WebExchange.h"

// The handlers of the web console's data, one file each under web/api/. Each answers on the
// web's thread, reads the shared data through the web's own connection, and returns JSON whose
// keys are those of --status --json where the two overlap (English, snake_case); every text a
// person reads in it is Turkish. A database that does not answer gives 503 with the reason.
namespace Api {

// GET /api/oturum: {"user", "role": "izleyici"|"yonetici", "csrf", "version"}.
WebResponse session(const WebRequest& request, WebContext& context);
// GET /api/durum: the program's state and the queue's status (see the brief).
WebResponse status(const WebRequest& request, WebContext& context);
// GET /api/konsol?sonra=SEQ: {"lines": [{"seq","text","colour"}], "max_lines"}.
WebResponse consoleLines(const WebRequest& request, WebContext& context);
// POST /api/anahtar {"on": bool}; POST /api/simdi-kontrol {}.
WebResponse setSwitch(const WebRequest& request, WebContext& context);
WebResponse checkNow(const WebRequest& request, WebContext& context);
// GET /api/kuyruk; POST /api/kuyruk/yeniden {"id": N} or {"all": true}.
WebResponse queue(const WebRequest& request, WebContext& context);
WebResponse retry(const WebRequest& request, WebContext& context);
// GET
// /api/gonderilenler?from=YYYY-MM-DD&to=YYYY-MM-DD&recipient=&subject=&dosyaid=&page=1&page_size=50
WebResponse sentLog(const WebRequest& request, WebContext& context);
// GET /api/yaklasan?days=7
WebResponse forecast(const WebRequest& request, WebContext& context);
// GET /bakiye-listesi/DOSYAID: the balance list as a notice attaches it (windows-1254 HTML).
WebResponse balanceList(const WebRequest& request, WebContext& context);
// GET /api/ayarlar; POST /api/ayarlar; POST /api/test-mail; GET /api/test-mail: {"running",
// "last"}.
WebResponse settings(const WebRequest& request, WebContext& context);
WebResponse saveSettings(const WebRequest& request, WebContext& context);
WebResponse testMail(const WebRequest& request, WebContext& context);
// GET /api/test-mail: {"running": bool, "last": {"time", "sent", "message"}|null}.
WebResponse testMailStatus(const WebRequest& request, WebContext& context);
// GET /saglik (no login); GET /metrics (session or Bearer [web] metrics_token).
WebResponse health(const WebRequest& request, WebContext& context);
WebResponse metrics(const WebRequest& request, WebContext& context);

}  // namespace Api
