#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>

#include "app/CheckWorker.h"
#include "app/CommandLine.h"
#include "app/Dialogs.h"
#include "app/Headless.h"
#include "app/SingleInstance.h"
#include "app/TfrmMain.h"
#include "console/Console.h"
#include "data/AppConfig.h"
#include "data/DataModule.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "mail/TransportFactory.h"

namespace {

// The tray program: one instance per user session, the data module first, then the hidden main
// window; at the end the window goes first and the connection is closed after it.
int pencereliCalistir(QApplication& app, const CommandLine& komut) {
    if (!komut.hata.isEmpty()) {
        // Also on standard error: whoever typed the words in a terminal reads it there.
        fprintf(stderr, "%s\n", komut.hata.toUtf8().constData());
        MessageBoxDialogs::baslangicHatasi(komut.hata + QStringLiteral("\n\n") +
                                           CommandLine::yardimMetni());
        return 2;
    }

    auto tekKopya = std::make_unique<SingleInstance>();
    const SingleInstance::Durum tekKopyaDurumu = tekKopya->dene();
    if (tekKopyaDurumu == SingleInstance::Durum::BaskasiCalisiyor) {
        // Another copy runs in this session: ask it to come forward, touch nothing, leave.
        tekKopya->oneGetir();
        return 0;
    }
    // A lock that cannot be made at all must not keep the program from running: it starts
    // without the protection against a second copy, and says so.
    QString tekKopyaUyarisi;
    if (tekKopyaDurumu == SingleInstance::Durum::KilitKurulamadi) {
        tekKopyaUyarisi = QStringLiteral(
                              "Tek kopya denetimi kurulamadı (%1); program ikinci bir "
                              "kopyaya karşı korumasız çalışıyor.")
                              .arg(tekKopya->kilitHatasi());
        fprintf(stderr, "%s\n", tekKopyaUyarisi.toUtf8().constData());
    }

    AppConfig config;
    QString hata;
    if (!AppConfig::load(komut.ayarDosyasi(), config, hata)) {
        MessageBoxDialogs::baslangicHatasi(hata);
        return 2;
    }
    RegionalFormat::instance().configure(config.localeName);

    SystemClock clock;
    Console console(clock);
    if (!tekKopyaUyarisi.isEmpty()) console.KonsolaYaz(tekKopyaUyarisi, Renk::Kirmizi);
    auto dm = std::make_unique<TDM1>();
    const TDM1::Sonuc sonuc = dm->DataModuleCreate(config.database);
    if (!sonuc.baglandi) {
        MessageBoxDialogs::baslangicHatasi(dm->baglantiHatasiAyrintili());
        return 3;
    }
    if (!sonuc.yukseltmeHatasi.isEmpty()) MessageBoxDialogs::baslangicHatasi(sonuc.yukseltmeHatasi);

    SecretBox kasa(SecretBox::keyFileFor(config.file));
    SettingsStore ayarlar(*dm, kasa);
    std::unique_ptr<MailTransport> transport = transportOlustur(config.mail);
    int kod = 0;
    {
        TfrmMain frmMain(*dm, console, ayarlar, *transport, clock);
        // Checks run on a thread of their own with their own connection; destroyed before the
        // window, the worker waits for a running check to end.
        CheckWorker kontrolcu(dm->config(), config.mail, console, clock, config.workDir);
        frmMain.setCheckWorker(kontrolcu);
        QObject::connect(tekKopya.get(), &SingleInstance::oneGetirIstendi, &frmMain,
                         &TfrmMain::oneGel);
        try {
            frmMain.FormCreate();
        } catch (const std::exception& e) {
            MessageBoxDialogs::baslangicHatasi(QStringLiteral("HATA: Ayarlar yüklenemedi: ") +
                                               hataMetni(e));
            return 4;
        }
        frmMain.ilkGorunum();
        kod = app.exec();
        // The marker goes as soon as the event loop has ended, so a new start from here on runs
        // normally; then the window goes, and the connection is closed after it.
        tekKopya.reset();
    }
    dm.reset();
    return kod;
}

}  // namespace

int main(int argc, char** argv) {
    if (CommandLine::pencereGerekmez(argc, argv)) {
        // No QApplication here: without a display it would abort, and a service has none.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zorirederer"));
        const CommandLine komut = CommandLine::coz(app.arguments());
        if (!komut.hata.isEmpty()) {
            fprintf(stderr, "%s\n", komut.hata.toUtf8().constData());
            return 2;
        }
        return Headless::calistir(komut);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zorirederer"));
    QApplication::setQuitOnLastWindowClosed(false);
    return pencereliCalistir(app, CommandLine::coz(app.arguments()));
}
