/*
 * Builds the web console only when the settings file enables it. The side joins the shared page
 * state, the feed that fills it from the console and the cycle, and the browser's control of the
 * cycle; the server is made last and stopped first. adoptSavedSettings lets the store take a
 * browser-saved record and restarts the countdown only on a new interval.
 */
#include "app/WebSide.h"

#include "app/CheckCycle.h"
#include "console/Console.h"
#include "data/AppConfig.h"
#include "mail/SettingsStore.h"
#include "web/WebConsole.h"

WebSide::WebSide(const QString& program, Console& console, CheckCycle& cycle, const Clock& clock,
                 std::function<void(bool)> switchTo,
                 std::function<void(const SettingsRecord&)> adopt)
    : state_(program, Console::kMaxLines),
      feed_(state_, console, cycle, clock),
      control_(cycle, std::move(switchTo), std::move(adopt)) {}

WebSide::~WebSide() {
    if (server_) server_->stop();
}

std::unique_ptr<WebSide> WebSide::start(const AppConfig& config, const QString& program,
                                        Console& console, CheckCycle& cycle, const Clock& clock,
                                        std::function<void(bool)> switchTo,
                                        std::function<void(const SettingsRecord&)> adopt) {
    if (!config.web.enabled()) return nullptr;
    std::unique_ptr<WebSide> side(
        new WebSide(program, console, cycle, clock, std::move(switchTo), std::move(adopt)));
    // The server is made after the side, since it refers to the side's state_ and control_.
    side->server_ =
        std::make_unique<WebConsole>(config, side->state_, side->control_, console, clock);
    side->server_->start();
    return side;
}

bool adoptSavedSettings(SettingsStore& store, CheckCycle& cycle, Console& console,
                        const SettingsRecord& record) {
    // Read before adopt replaces the record: 15 then 15 returns false with no restart, while 15
    // then 30 restarts and logs.
    const int before = store.record().msj_KontrolDakikaAraligi;
    store.adopt(record);
    if (record.msj_KontrolDakikaAraligi == before) return false;
    cycle.SayaciYenidenBaslat();
    // The restart runs the countdown; a switch that is off keeps it paused.
    if (!cycle.switchedOn()) cycle.setSwitchedOn(false);
    console.KonsolaYaz(QStringLiteral("Kontrol dakika aralığı %1 dakika olarak değiştirildi")
                           .arg(record.msj_KontrolDakikaAraligi),
                       Renk::Green);
    return true;
}
