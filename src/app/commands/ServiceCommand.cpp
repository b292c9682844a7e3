#include <QCoreApplication>

#include "app/CheckCycle.h"
#include "app/Startup.h"
#include "app/SystemdNotifier.h"
#include "app/WebSide.h"
#include "app/commands/CommandRun.h"
#include "app/commands/Commands.h"
#include "app/commands/HeadlessCheck.h"
#include "data/DatabaseError.h"
#include "helpers/RegionalFormat.h"
#include "mail/SettingsStore.h"
#include "os/Platform.h"

// The service: the same countdown as the window, without one, until a request to stop.
ExitCode Commands::service(CommandRun& run) {
    Startup& startup = run.openWithMailSettings();
    const Clock& clock = startup.clock();
    Console& console = startup.console();
    SettingsStore& settings = startup.settingsStore();
    HeadlessCheck check(startup, QStringLiteral("hizmet"));
    Check& theCheck = check.parts.check;

    // The settings row is read again before every check, since it may have been saved from a
    // window on another workstation.
    SystemdNotifier systemd;
    QString checkStart;
    CheckCycle cycle(
        startup.dm(), console, settings.record(),
        [&] {
            checkStart = RegionalFormat::instance().dateAndTime(clock.now());
            systemd.status(QStringLiteral("Kontrol sürüyor (başladı: %1)").arg(checkStart));
            // Reading the settings row is the check's first round trip: when it finds the
            // connection gone (a restarted database), the connection is made again and the row
            // read once more, so the check goes on instead of losing a whole interval.
            try {
                settings.AyarlariGetir();
            } catch (const DatabaseError&) {
                theCheck.refreshConnection();
                settings.AyarlariGetir();
            }
            theCheck.run();
            systemd.status(QStringLiteral("Son kontrol: %1, tamamlandı").arg(checkStart));
        },
        CheckCycle::Mode::Service);
    // The web console, when the settings file asks for one: it shows this cycle and this
    // console, and a browser's switch and saved settings act on them. A console that cannot
    // listen keeps the service from starting, with the reason.
    std::unique_ptr<WebSide> web = WebSide::start(
        startup.config(), QStringLiteral("hizmet"), console, cycle, clock,
        [&](bool on) { cycle.setSwitchedOn(on); },
        [&](const SettingsRecord& record) { adoptSavedSettings(settings, cycle, console, record); });
    if (web) check.parts.setObserver(&web->observer());
    QObject::connect(&cycle, &CheckCycle::stateChanged, [&](bool stopped, const QString& reason) {
        if (stopped)
            systemd.status(QStringLiteral("Son kontrol: %1, HATA: %2").arg(checkStart, reason));
    });
    // Every tick of the countdown: a check that hangs stops the ticks, and with them the
    // watchdog.
    QObject::connect(&cycle, &CheckCycle::remainingChanged, [&] { systemd.alive(); });
    Os::quitOnStopRequest(*QCoreApplication::instance());
    systemd.ready(QStringLiteral("Başladı; ilk kontrol bekleniyor"));
    cycle.SayaciYenidenBaslat();
    cycle.Timer2Timer();
    console.KonsolaYaz(cycle.startLine(QStringLiteral("ZorirEderer hizmet olarak başladı."),
                                            startup.config().database.description(), clock.now()),
                       Renk::Blue);
    // Only a request to stop ends the loop, and it ends the loop as a clean stop.
    QCoreApplication::exec();
    systemd.stopping();
    // No browser acts on the program while it goes.
    web.reset();
    console.KonsolaYaz(QStringLiteral("ZorirEderer hizmeti durduruldu."), Renk::Blue);
    return ExitCode::Ok;
}
