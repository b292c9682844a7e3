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
#include "data/DataModule.h"
#include "demo/DemoFolder.h"
#include "helpers/AppError.h"
#include "helpers/SecretScrubber.h"
#include "os/Platform.h"

namespace {

void hataYaz(const QString& text) {
    fprintf(stderr, "%s\n", SecretScrubber::scrub(text).toUtf8().constData());
}

// The tray program: one instance per user session, the data module first, then the hidden main
// window; at the end the window goes first and the connection is closed after it.
//
// A request to stop (SIGTERM at the end of the session) is answered in every state: the event
// loops of the boxes end with it, and after every step that runs no loop of its own (a box, the
// connection, the settings load) the start asks whether one has come and leaves if so.
ExitCode pencereliCalistir(QApplication& app, const CommandLine& komut) {
    if (!komut.error.isEmpty()) {
        // Also on standard error: whoever typed the words in a terminal reads it there.
        hataYaz(komut.error);
        MessageBoxDialogs::baslangicHatasi(komut.error + QStringLiteral("\n\n") +
                                           CommandLine::yardimMetni());
        return ExitCode::BadSettings;
    }

    auto tekKopya = std::make_unique<SingleInstance>();
    const SingleInstance::Durum tekKopyaDurumu = tekKopya->dene();
    if (tekKopyaDurumu == SingleInstance::Durum::BaskasiCalisiyor) {
        // Another copy runs in this session: ask it to come forward, touch nothing, leave.
        tekKopya->oneGetir();
        return ExitCode::Ok;
    }
    // A lock that cannot be made at all must not keep the program from running: it starts
    // without the protection against a second copy, and says so.
    QString tekKopyaUyarisi;
    if (tekKopyaDurumu == SingleInstance::Durum::KilitKurulamadi) {
        tekKopyaUyarisi = QStringLiteral(
                              "Tek kopya denetimi kurulamadı (%1); program ikinci bir "
                              "kopyaya karşı korumasız çalışıyor.")
                              .arg(tekKopya->kilitHatasi());
        hataYaz(tekKopyaUyarisi);
    }

    // The first start of a newcomer: no settings file yet. Say which file was looked for,
    // where the example is and how to make the file from it, in the box and on standard error.
    const QString ayarDosyasi = komut.ayarDosyasi();
    if (!QFileInfo::exists(ayarDosyasi)) {
        hataYaz(FirstStart::missingSettingsText(ayarDosyasi));
        MessageBoxDialogs::baslangicHatasi(FirstStart::missingSettingsHtml(ayarDosyasi));
        return ExitCode::BadSettings;
    }

    std::unique_ptr<Startup> baslangic;
    try {
        baslangic = std::make_unique<Startup>(ayarDosyasi);
    } catch (const AppError& e) {
        hataYaz(e.consoleLine());
        if (!Os::stopRequested()) MessageBoxDialogs::baslangicHatasi(e.consoleLine());
        return e.exitCode();
    }
    if (Os::stopRequested()) return ExitCode::Ok;
    Console& console = baslangic->console();
    TDM1& dm = baslangic->dm();
    if (!tekKopyaUyarisi.isEmpty()) console.KonsolaYaz(tekKopyaUyarisi, Renk::Red);
    // A settings key the program does not know (a typing error) is named with the nearest
    // known one, on the console and on standard error; the program starts all the same.
    for (const QString& warning : baslangic->ayarUyarilari()) {
        hataYaz(warning);
        console.KonsolaYaz(warning, Renk::Red);
    }
    if (!baslangic->upgradeError().isEmpty())
        MessageBoxDialogs::baslangicHatasi(baslangic->upgradeError());
    if (Os::stopRequested()) return ExitCode::Ok;

    {
        TfrmMain frmMain(dm, console, baslangic->ayarlar(), baslangic->transport(),
                         baslangic->clock());
        // Checks run on a thread of their own with their own connection; destroyed before the
        // window, the worker waits for a running check to end.
        const AppConfig& config = baslangic->config();
        CheckWorker kontrolcu(dm.config(), config.mail, console, baslangic->clock(),
                              config.workDir);
        frmMain.setCheckWorker(kontrolcu);
        QObject::connect(tekKopya.get(), &SingleInstance::oneGetirIstendi, &frmMain,
                         &TfrmMain::oneGel);
        try {
            baslangic->ayarlariYukle([&] { frmMain.FormCreate(); });
        } catch (const AppError& e) {
            hataYaz(e.consoleLine());
            if (!Os::stopRequested()) MessageBoxDialogs::baslangicHatasi(e.consoleLine());
            return e.exitCode();
        }
        // Nobody can tell from an empty console that the program works: one line says that it
        // started, on which database, and when the first check comes.
        frmMain.baslangicSatiriniYaz(config.database.description());
        frmMain.kuyrukDurumunuOku();
        frmMain.ilkGorunum();
        if (Os::stopRequested()) return ExitCode::Ok;
        // Only "Programı kapat" or a request to stop ends the loop, both as a clean end.
        app.exec();
        // The marker goes as soon as the event loop has ended, so a new start from here on runs
        // normally; then the window goes, and the connection is closed after it.
        tekKopya.reset();
    }
    baslangic.reset();
    return ExitCode::Ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (CommandLine::pencereGerekmez(argc, argv)) {
        // No QApplication here: without a display it would abort, and a service has none.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zorirederer"));
        const CommandLine komut = CommandLine::coz(app.arguments());
        if (!komut.error.isEmpty()) {
            hataYaz(komut.error);
            return exitStatus(ExitCode::BadSettings);
        }
        // The demo data comes from a library of its own that only this program links.
        return Headless::run(komut, &DemoFolder::prepare);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zorirederer"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The end of the session (SIGTERM) is taken from the first moment on: the program then
    // leaves as through "Programı kapat", after a running check, so no mail that went is left
    // unlogged, and a start that has not come that far yet leaves at its next step.
    Os::quitOnStopRequest(app);
    return exitStatus(pencereliCalistir(app, CommandLine::coz(app.arguments())));
}
