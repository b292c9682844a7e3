#include "app/WebSide.h"

#include "app/CheckCycle.h"
#include "console/Console.h"
#include "data/AppConfig.h"
#include "mail/SettingsStore.h"

#if __has_include("web/WebConsole.h")
#include "web/WebConsole.h"
#define ZR_HAVE_WEB_CONSOLE 1
#else
class WebConsole {};
#endif

WebSide::WebSide(const QString& program, Console& console, CheckCycle& cycle, const Clock& clock,
                 std::function<void(bool)> switchTo,
                 std::function<void(const SettingsRecord&)> adopt)
    : state_(program, Console::kMaxLines),
      feed_(state_, console, cycle, clock),
      control_(cycle, std::move(switchTo), std::move(adopt)) {}

WebSide::~WebSide() {
#ifdef ZR_HAVE_WEB_CONSOLE
    if (server_) server_->stop();
#endif
}

std::unique_ptr<WebSide> WebSide::start(const AppConfig& config, const QString& program,
                                        Console& console, CheckCycle& cycle, const Clock& clock,
                                        std::function<void(bool)> switchTo,
                                        std::function<void(const SettingsRecord&)> adopt) {
#ifdef ZR_HAVE_WEB_CONSOLE
    if (config.web.listen.isEmpty()) return nullptr;
    std::unique_ptr<WebSide> side(
        new WebSide(program, console, cycle, clock, std::move(switchTo), std::move(adopt)));
    side->server_ =
        std::make_unique<WebConsole>(config, side->state_, side->control_, console, clock);
    side->server_->start();
    return side;
#else
    (void)config;
    (void)program;
    (void)console;
    (void)cycle;
    (void)clock;
    (void)switchTo;
    (void)adopt;
    return nullptr;
#endif
}

bool adoptSavedSettings(SettingsStore& store, CheckCycle& cycle, Console& console,
                        const SettingsRecord& record) {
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
