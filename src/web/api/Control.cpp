/*
 * Carries out a browser's two direct changes to the running program. setSwitch checks the "on"
 * flag, passes it to ProgramControl and logs it; checkNow logs the request, then asks
 * ProgramControl to start a check. Both name the user and address through request.author(). The
 * route table lets only managers reach them, after the CSRF and JSON checks.
 */
#include <QJsonObject>

#include "console/Console.h"
#include "web/ProgramControl.h"
#include "web/ProgramState.h"
#include "web/api/Api.h"

// The changes a browser makes to the program serving it. Each is handed to the program's
// thread without waiting, and each names its author on the console.

WebResponse Api::setSwitch(const WebRequest& request, WebContext& context) {
    const QJsonValue on = request.json().value(QStringLiteral("on"));
    // A missing key, or a non-boolean such as "true" or 1, gets 400 with nothing changed or
    // logged.
    if (!on.isBool())
        return WebResponse::error(400, QStringLiteral("Geçersiz istek: \"on\" true ya da false "
                                                      "olmalı."));
    const bool switchedOn = on.toBool();
    context.control.setSwitchedOn(switchedOn);
    context.console.KonsolaYaz(
        QStringLiteral("Web: %1 anahtarı %2.")
            .arg(request.author(), switchedOn ? QStringLiteral("açtı") : QStringLiteral("kapattı")),
        Renk::Black);
    return WebResponse::json(QJsonObject{{QStringLiteral("switched_on"), switchedOn}});
}

WebResponse Api::checkNow(const WebRequest& request, WebContext& context) {
    // The request is logged before the call, so it appears on the console even when a check is
    // already running and started comes back false.
    context.console.KonsolaYaz(
        QStringLiteral("Web: %1 şimdi kontrol istedi.").arg(request.author()), Renk::Black);
    const bool started = context.control.checkNow();
    return WebResponse::json(QJsonObject{
        {QStringLiteral("started"), started},
        {QStringLiteral("message"), started ? QStringLiteral("Kontrol başlatıldı.")
                                            : QStringLiteral("Bir kontrol zaten sürüyor; "
                                                             "bittiğinde sayaç yeniden "
                                                             "başlayacak.")},
    });
}
