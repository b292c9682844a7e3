#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <memory>

#include "app/CheckWorker.h"
#include "app/CommandLine.h"
#include "app/Dialogs.h"
#include "app/FirstStart.h"
#include "app/Headless.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/TfrmMain.h"
#include "app/WebSide.h"
#include "data/DataModule.h"
#include "demo/DemoFolder.h"
#include "helpers/AppError.h"
#include "helpers/SecretScrubber.h"
#include "os/Platform.h"

namespace {

void writeError(const QString& text) {
    fprintf(stderr, "%s\n", SecretScrubber::scrub(text).toUtf8().constData());
}

// The tray program: one instance per user session, the data module first, then the hidden main
// window; at the end the window goes first and the connection is closed after it.
//
// A request to stop (SIGTERM at the end of the session) is answered in every state: the event
// loops of the boxes end with it, and after every step that runs no loop of its own (a box, the
// connection, the settings load) the start asks whether one has come and leaves if so.
ExitCode runWithWindow(QApplication& app, const CommandLine& command) {
    if (!command.error.isEmpty()) {
        // Also on standard error: whoever typed the words in a terminal reads it there.
        writeError(command.error);
        MessageBoxDialogs::startupError(command.error + QStringLiteral("\n\n") +
                                           CommandLine::helpText());
        return ExitCode::BadSettings;
    }

    auto singleInstance = std::make_unique<SingleInstance>();
    const SingleInstance::State instanceState = singleInstance->claim();
    if (instanceState == SingleInstance::State::OtherRunning) {
        // Another copy runs in this session: ask it to come forward, touch nothing, leave.
        singleInstance->bringToFront();
        return ExitCode::Ok;
    }
    // A lock that cannot be made at all must not keep the program from running: it starts
    // without the protection against a second copy, and says so.
    QString instanceWarning;
    if (instanceState == SingleInstance::State::LockUnavailable) {
        instanceWarning = QStringLiteral(
                              "Tek kopya denetimi kurulamadı (%1); program ikinci bir "
                              "kopyaya karşı korumasız çalışıyor.")
                              .arg(singleInstance->lockError());
        writeError(instanceWarning);
    }

    // The first start of a newcomer: no settings file yet. Say which file was looked for,
    // where the example is and how to make the file from it, in the box and on standard error.
    const QString settingsFile = command.settingsFile();
    if (!QFileInfo::exists(settingsFile)) {
        writeError(FirstStart::missingSettingsText(settingsFile));
        MessageBoxDialogs::startupError(FirstStart::missingSettingsHtml(settingsFile));
        return ExitCode::BadSettings;
    }

    std::unique_ptr<Startup> startup;
    try {
        startup = std::make_unique<Startup>(settingsFile);
    } catch (const AppError& e) {
        writeError(e.consoleLine());
        if (!Os::stopRequested()) MessageBoxDialogs::startupError(e.consoleLine());
        return e.exitCode();
    }
    if (Os::stopRequested()) return ExitCode::Ok;
    Console& console = startup->console();
    TDM1& dm = startup->dm();
    if (!instanceWarning.isEmpty()) console.KonsolaYaz(instanceWarning, Renk::Red);
    // A settings key the program does not know (a typing error) is named with the nearest
    // known one, on the console and on standard error; the program starts all the same.
    for (const QString& warning : startup->settingsWarnings()) {
        writeError(warning);
        console.KonsolaYaz(warning, Renk::Red);
    }
    if (!startup->upgradeError().isEmpty())
        MessageBoxDialogs::startupError(startup->upgradeError());
    if (Os::stopRequested()) return ExitCode::Ok;

    {
        TfrmMain frmMain(dm, console, startup->settingsStore(), startup->transport(),
                         startup->clock());
        const AppConfig& config = startup->config();
        // The web console, when the settings file asks for one, shows this window's cycle and
        // console; a browser's switch and saved settings go through the window. One that cannot
        // listen is a settings error: the program does not start.
        std::unique_ptr<WebSide> web;
        try {
            web = WebSide::start(
                config, QStringLiteral("tepsi"), console, frmMain.cycle(), startup->clock(),
                [&frmMain](bool on) { frmMain.setSwitchedOn(on); },
                [&frmMain](const SettingsRecord& record) { frmMain.adoptSavedSettings(record); });
        } catch (const AppError& e) {
            writeError(e.consoleLine());
            if (!Os::stopRequested()) MessageBoxDialogs::startupError(e.consoleLine());
            return e.exitCode();
        }
        // Checks run on a thread of their own with their own connection; destroyed before the
        // web console and the window, the worker waits for a running check to end.
        CheckWorker worker(dm.config(), config.mail, console, startup->clock(),
                              config.workDir);
        worker.setRefreshTokenStore(startup->refreshTokenStore());
        if (web) worker.setObserver(&web->observer());
        frmMain.setCheckWorker(worker);
        QObject::connect(singleInstance.get(), &SingleInstance::bringToFrontRequested, &frmMain,
                         &TfrmMain::comeForward);
        try {
            startup->loadSettings([&] { frmMain.FormCreate(); });
        } catch (const AppError& e) {
            writeError(e.consoleLine());
            if (!Os::stopRequested()) MessageBoxDialogs::startupError(e.consoleLine());
            return e.exitCode();
        }
        // Nobody can tell from an empty console that the program works: one line says that it
        // started, on which database, and when the first check comes.
        frmMain.writeStartLine(config.database.description());
        frmMain.readQueueStatus();
        frmMain.firstShow();
        if (Os::stopRequested()) return ExitCode::Ok;
        // Only "Programı kapat" or a request to stop ends the loop, both as a clean end.
        app.exec();
        // The marker goes as soon as the event loop has ended, so a new start from here on runs
        // normally; then the window goes, and the connection is closed after it.
        singleInstance.reset();
    }
    startup.reset();
    return ExitCode::Ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (CommandLine::needsNoWindow(argc, argv)) {
        // No QApplication here: without a display it would abort, and a service has none.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zorirederer"));
        const CommandLine command = CommandLine::parse(app.arguments());
        if (!command.error.isEmpty()) {
            writeError(command.error);
            return exitStatus(ExitCode::BadSettings);
        }
        // The demo data comes from a library of its own that only this program links.
        return Headless::run(command, &DemoFolder::prepare);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zorirederer"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The end of the session (SIGTERM) is taken from the first moment on: the program then
    // leaves as through "Programı kapat", after a running check, so no mail that went is left
    // unlogged, and a start that has not come that far yet leaves at its next step.
    Os::quitOnStopRequest(app);
    return exitStatus(runWithWindow(app, CommandLine::parse(app.arguments())));
}
