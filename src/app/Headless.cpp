#include "app/Headless.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <memory>

#include "app/CheckCycle.h"
#include "app/CommandLine.h"
#include "app/SystemdNotifier.h"
#include "console/Console.h"
#include "data/AppConfig.h"
#include "data/DataModule.h"
#include "data/DemoData.h"
#include "data/SchemaUpgrade.h"
#include "data/SqlValue.h"
#include "data/StandInSchema.h"
#include "declaration/IzlenenBeyanname.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "mail/RecordSettingsInput.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "mail/TestMail.h"
#include "mail/TransportFactory.h"
#include "report/BalanceReport.h"
#include "report/DeclarationReport.h"
#include "rules/Notifier.h"
#include "rules/QueueAttempts.h"
#include "rules/QueueStatus.h"

namespace {

enum Cikis {
    Tamam = 0,
    IslemHatasi = 1,
    AyarHatasi = 2,
    BaglantiHatasi = 3,
    AyarSatiriHatasi = 4,
    GonderimHatasi = 5,  // the check ran to its end, but some mail could not be sent
    KuyrukSorunu = QueueStatus::SorunVarKodu,  // --status: some queued mail failing or held
};

void satirYaz(FILE* hedef, const QString& metin) {
    const QByteArray b = (metin + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, b.size(), hedef);
    std::fflush(hedef);
}

void hataYaz(const QString& metin) {
    satirYaz(stderr, metin);
}

void ciktiYaz(const QString& metin) {
    satirYaz(stdout, metin);
}

// One console line is one line of output: a service's output is read line by line (the
// journal stamps each one), so a message that carries line breaks of its own, such as a
// database error with the statement quoted under it, is folded into a single line.
QString tekSatir(const QString& metin) {
    static const QRegularExpression satirSonu(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    QString s = metin;
    return s.replace(satirSonu, QStringLiteral(" "));
}

// Console lines go to standard output in the console's own format; colour only on a terminal.
// When standard output carries a document (the balance list), the lines go to standard error
// instead, so that nothing but the document reaches the file it is redirected to.
void konsoluCiktiyaBagla(Console& console, bool belgeCiktisi) {
    FILE* hedef = belgeCiktisi ? stderr : stdout;
    const bool terminal = ::isatty(::fileno(hedef)) == 1;
    // Straight into the journal: the journal stamps the time itself, so the console's own
    // stamp goes, and the line's colour becomes its priority (journalctl -p err finds the red
    // lines).
    const bool journal = SystemdNotifier::journalaGidiyor(hedef);
    QObject::connect(&console, &Console::satirEklendi,
                     [hedef, terminal, journal](const QString& satir, Renk renk) {
                         QString metin = tekSatir(satir);
                         if (journal) {
                             using O = SystemdNotifier::Oncelik;
                             const O oncelik = renk == Renk::Kirmizi ? O::Hata
                                               : renk == Renk::Mavi || renk == Renk::Yesil
                                                   ? O::Uyari
                                                   : O::Bilgi;
                             const qsizetype damga = metin.indexOf(QStringLiteral("> "));
                             if (damga >= 0) metin.remove(0, damga + 2);
                             satirYaz(hedef, QStringLiteral("<%1>").arg(int(oncelik)) + metin);
                             return;
                         }
                         const char* kod = "";
                         if (terminal && renk == Renk::Kirmizi)
                             kod = "\033[31m";
                         else if (terminal && renk == Renk::Mavi)
                             kod = "\033[34m";
                         else if (terminal && renk == Renk::Yesil)
                             kod = "\033[32m";
                         if (*kod)
                             metin = QString::fromLatin1(kod) + metin + QStringLiteral("\033[0m");
                         satirYaz(hedef, metin);
                     });
    QObject::connect(&console, &Console::hataDegisti, [](const QString& hata) { hataYaz(hata); });
}

// --- balance report of one declaration --------------------------------------------------------

int bakiyeRaporu(const TDM1& dm, const Clock& clock, const CommandLine& komut) {
    bool ok = false;
    const int dosyaId = komut.dosyaId.trimmed().toInt(&ok);
    if (!ok) {
        hataYaz(QStringLiteral("HATA: Geçersiz DOSYAID: \"%1\" (bir tam sayı olmalı).")
                    .arg(komut.dosyaId));
        return AyarHatasi;
    }
    using namespace SqlValue;
    const auto dosyalar = dm.readAll(
        QStringLiteral("SELECT DOSYAID,REJIMKODU FROM DOSYALAR WHERE DOSYAID = ?"), {dosyaId});
    if (dosyalar.isEmpty()) {
        hataYaz(QStringLiteral("HATA: %1 numaralı beyanname dosyası bulunamadı.").arg(dosyaId));
        return IslemHatasi;
    }
    const QString rejimKodu = text(dosyalar.first().value(QStringLiteral("REJIMKODU")));
    if (IzlenenBeyanname::turBelirle(rejimKodu) == BeyannameTuru::Diger) {
        hataYaz(QStringLiteral("HATA: %1 numaralı beyanname geçici ithalat veya geçici ihracat "
                               "beyannamesi değil (rejim kodu: \"%2\").")
                    .arg(dosyaId)
                    .arg(rejimKodu));
        return IslemHatasi;
    }
    const auto kayitlar = dm.readAll(
        IzlenenBeyanname::acikKayitlarSorgusu() + QStringLiteral("\nAND G.DOSYAID = ?"), {dosyaId});
    if (kayitlar.isEmpty()) {
        hataYaz(QStringLiteral("HATA: %1 numaralı beyannamenin açık geçici rejim kaydı yok.")
                    .arg(dosyaId));
        return IslemHatasi;
    }
    const QDate bugun = clock.today();
    BalanceReport rapor(dm, clock);
    DeclarationReport::olustur(rapor, dm, bugun, IzlenenBeyanname::oku(kayitlar.first(), bugun));
    const QByteArray icerik = rapor.dosyaIcerigi();

    if (komut.outputFile.isEmpty()) {
        std::fwrite(icerik.constData(), 1, icerik.size(), stdout);
        std::fflush(stdout);
        return Tamam;
    }
    QSaveFile f(komut.outputFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(icerik) != icerik.size() || !f.commit()) {
        hataYaz(QStringLiteral("HATA: Bakiye listesi yazılamadı: %1 (%2)")
                    .arg(komut.outputFile, f.errorString()));
        return IslemHatasi;
    }
    return Tamam;
}

// --- the queue: its state, and releasing rows ------------------------------------------------

int kuyrukDurumu(const TDM1& dm, const Clock& clock, bool json) {
    const QueueStatus durum = QueueStatus::oku(dm, clock.now());
    if (json) {
        const QByteArray b = durum.json();
        std::fwrite(b.constData(), 1, b.size(), stdout);
        std::fflush(stdout);
    } else {
        const QByteArray b = durum.metin().toUtf8();
        std::fwrite(b.constData(), 1, b.size(), stdout);
        std::fflush(stdout);
    }
    return durum.cikisKodu();
}

int yenidenDene(const TDM1& dm, const QString& hedef) {
    const QueueAttempts denemeler(dm);
    if (hedef.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        const int n = denemeler.tumunuSerbestBirak();
        ciktiYaz(QStringLiteral("%1 kuyruk satırının deneme kaydı silindi; bu satırlar bir "
                                "sonraki kontrolde yeniden gönderilecek.")
                     .arg(n));
        return Tamam;
    }
    bool ok = false;
    const qint64 id = hedef.toLongLong(&ok);
    if (!ok) {
        hataYaz(QStringLiteral("HATA: Geçersiz kuyruk satırı: \"%1\" (bir EPOSTAQUEID ya da "
                               "all olmalı).")
                    .arg(hedef));
        return AyarHatasi;
    }
    const bool kuyruktaVar =
        !dm.readAll(QStringLiteral("SELECT EPOSTAQUEID FROM EPOSTAQUE WHERE EPOSTAQUEID = ?"), {id})
             .isEmpty();
    const int silinen = denemeler.serbestBirak(id);
    if (!kuyruktaVar) {
        hataYaz(
            QStringLiteral("HATA: %1 numaralı kuyruk satırı EPOSTAQUE tablosunda yok.").arg(id));
        return IslemHatasi;
    }
    if (silinen == 0)
        ciktiYaz(QStringLiteral("%1 numaralı kuyruk satırının deneme kaydı yok; satır zaten her "
                                "kontrolde gönderilmeye çalışılıyor.")
                     .arg(id));
    else
        ciktiYaz(QStringLiteral("%1 numaralı kuyruk satırının deneme kaydı ve bekletmesi "
                                "kaldırıldı; satır bir sonraki kontrolde gönderilecek.")
                     .arg(id));
    return Tamam;
}

// --- the demo ------------------------------------------------------------------------------

bool demoHazirla(const QString& klasor, QString& ayarDosyasi) {
    QDir dir(klasor);
    if (!dir.exists() && !QDir().mkpath(klasor)) {
        hataYaz(QStringLiteral("HATA: Demo klasörü oluşturulamadı: %1").arg(klasor));
        return false;
    }
    ayarDosyasi = dir.absoluteFilePath(QStringLiteral("zorirederer.ini"));
    if (!QFile::exists(ayarDosyasi)) {
        QSaveFile f(ayarDosyasi);
        const QByteArray ini =
            "; ZorirEderer demo: the embedded SQLite database and the pickup folder\n"
            "[database]\ndriver=sqlite\npath=demo.sqlite\n\n"
            "[mail]\ntransport=pickup\npickup_dir=outbox\n\n"
            "[paths]\nwork_dir=.\n";
        if (!f.open(QIODevice::WriteOnly) || f.write(ini) != ini.size() || !f.commit()) {
            hataYaz(QStringLiteral("HATA: Demo ayar dosyası yazılamadı: %1").arg(ayarDosyasi));
            return false;
        }
        QFile::setPermissions(ayarDosyasi, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString db = dir.absoluteFilePath(QStringLiteral("demo.sqlite"));
    if (QFile::exists(db)) return true;

    // Built under a temporary name and renamed when complete, so that a failed first run never
    // leaves a half-filled demo database behind.
    const QString yeni = db + QStringLiteral(".yeni");
    QFile::remove(yeni);
    try {
        DatabaseConfig cfg;
        cfg.driver = QStringLiteral("sqlite");
        cfg.path = yeni;
        cfg.sqliteOlustur = true;
        TDM1 dm;
        if (!dm.DataModuleCreate(cfg).baglandi) throw DatabaseError(TDM1::baglantiHatasiMetni());
        StandInSchema::olustur(dm);
        SchemaUpgrade(dm).calistir();
        DemoData::ornekVeriYukle(dm, QDate::currentDate());
        SecretBox kasa(SecretBox::keyFileFor(ayarDosyasi));
        SettingsStore ayarlar(dm, kasa);
        ayarlar.AyarlariGetir();
        SettingsRecord demoAyarlari = ayarlar.kayit();
        demoAyarlari.msj_ePostaAcik = true;
        demoAyarlari.msj_ePostaHesapAdi = QStringLiteral("bildirim@ornek-gumruk.com.tr");
        ayarlar.AyarlariKaydet(demoAyarlari);
    } catch (const std::exception& e) {
        QFile::remove(yeni);
        hataYaz(QStringLiteral("HATA: Demo veritabanı oluşturulamadı: %1").arg(hataMetni(e)));
        return false;
    }
    if (!QFile::rename(yeni, db)) {
        hataYaz(QStringLiteral("HATA: Demo veritabanı yerine konamadı: %1").arg(db));
        return false;
    }
    return true;
}

// --- stopping on SIGTERM / SIGINT after the check in progress -------------------------------

int sinyalBoru[2] = {-1, -1};

void sinyalGeldi(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(sinyalBoru[1], &c, 1);
}

void sinyalleriBagla(QCoreApplication& app) {
    if (::pipe(sinyalBoru) != 0) return;
    auto* notifier = new QSocketNotifier(sinyalBoru[0], QSocketNotifier::Read, &app);
    // The notifier fires only when the event loop runs again, that is after a running check.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    struct sigaction sa {};
    sa.sa_handler = sinyalGeldi;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

}  // namespace

namespace Headless {

int calistir(const CommandLine& komut) {
    if (komut.is == CommandLine::Is::Yardim) {
        ciktiYaz(CommandLine::yardimMetni());
        return Tamam;
    }
    if (komut.is == CommandLine::Is::Surum) {
        ciktiYaz(QStringLiteral("ZorirEderer Uyarlama: 1.0 Derleme: 10"));
        return Tamam;
    }

    QString ayarDosyasi = komut.ayarDosyasi();
    if (komut.is == CommandLine::Is::Demo && !demoHazirla(komut.demoDir, ayarDosyasi))
        return IslemHatasi;

    AppConfig config;
    QString hata;
    if (!AppConfig::load(ayarDosyasi, config, hata)) {
        hataYaz(hata);
        return AyarHatasi;
    }
    RegionalFormat::instance().configure(config.localeName);

    SystemClock clock;
    Console console(clock);
    konsoluCiktiyaBagla(console, komut.is == CommandLine::Is::BakiyeRaporu ||
                                     komut.is == CommandLine::Is::KuyrukDurumu);

    TDM1 dm;
    const TDM1::Sonuc sonuc = dm.DataModuleCreate(config.database);
    if (!sonuc.baglandi) {
        hataYaz(dm.baglantiHatasiAyrintili());
        return BaglantiHatasi;
    }
    if (!sonuc.yukseltmeHatasi.isEmpty())
        console.KonsolaYaz(
            QStringLiteral("HATA: Veritabanı yükseltmesi tamamlanamadı: ") + sonuc.yukseltmeHatasi,
            Renk::Kirmizi);

    if (komut.is == CommandLine::Is::BakiyeRaporu) {
        try {
            return bakiyeRaporu(dm, clock, komut);
        } catch (const std::exception& e) {
            hataYaz(QStringLiteral("HATA: ") + hataMetni(e));
            return IslemHatasi;
        }
    }

    // Neither needs the mail settings (nor the key that opens them): they read and clear the
    // queue's own records only.
    if (komut.is == CommandLine::Is::KuyrukDurumu || komut.is == CommandLine::Is::YenidenDene) {
        try {
            return komut.is == CommandLine::Is::KuyrukDurumu
                       ? kuyrukDurumu(dm, clock, komut.json)
                       : yenidenDene(dm, komut.yenidenDenenecek);
        } catch (const std::exception& e) {
            hataYaz(QStringLiteral("HATA: ") + hataMetni(e));
            return IslemHatasi;
        }
    }

    SecretBox kasa(SecretBox::keyFileFor(config.file));
    SettingsStore ayarlar(dm, kasa);
    try {
        ayarlar.AyarlariGetir();
    } catch (const std::exception& e) {
        hataYaz(QStringLiteral("HATA: Ayarlar yüklenemedi: ") + hataMetni(e));
        return AyarSatiriHatasi;
    }

    RecordSettingsInput input(ayarlar.kayit());
    std::unique_ptr<MailTransport> transport = transportOlustur(config.mail);

    if (komut.is == CommandLine::Is::TestPostasi) {
        TestMail test(console, input, *transport, clock);
        switch (test.gonder()) {
            case TestMail::Sonuc::Gonderildi:
                return Tamam;
            case TestMail::Sonuc::AdresYok:
                hataYaz(QStringLiteral(
                    "HATA: Test ePostası gönderim adresi boş; ayarlardan bir adres giriniz."));
                return IslemHatasi;
            case TestMail::Sonuc::Hata:
                return IslemHatasi;
        }
    }

    Notifier notifier(dm, console, ayarlar.kayit(), input, *transport, clock, config.workDir);
    notifier.queue.kaliciHataSiniriAyarla(config.mail.maxPermanentFailures);

    if (komut.is == CommandLine::Is::TekKontrol || komut.is == CommandLine::Is::Demo) {
        try {
            notifier.check.calistir();
        } catch (const std::exception& e) {
            console.KonsolaYaz(QStringLiteral("HATA: Kontrol yarıda kaldı: ") + hataMetni(e),
                               Renk::Kirmizi);
            return IslemHatasi;
        }
        return notifier.check.gonderilemeyenSayisi() > 0 ? GonderimHatasi : Tamam;
    }

    // The service: the same countdown as the window, without one. The settings row is read again
    // before every check, since it may have been saved from a window on another workstation.
    SystemdNotifier systemd;
    QString kontrolBasi;
    CheckCycle dongu(
        dm, console, ayarlar.kayit(),
        [&] {
            kontrolBasi = RegionalFormat::instance().tarihSaat(clock.now());
            systemd.durum(QStringLiteral("Kontrol sürüyor (başladı: %1)").arg(kontrolBasi));
            // Reading the settings row is the check's first round trip: when it finds the
            // connection gone (a restarted database), the connection is made again and the row
            // read once more, so the check goes on instead of losing a whole interval.
            try {
                ayarlar.AyarlariGetir();
            } catch (const DatabaseError&) {
                notifier.check.baglantiyiTazele();
                ayarlar.AyarlariGetir();
            }
            notifier.check.calistir();
            systemd.durum(QStringLiteral("Son kontrol: %1, tamamlandı").arg(kontrolBasi));
        },
        CheckCycle::Kip::Servis);
    QObject::connect(&dongu, &CheckCycle::durumDegisti, [&](bool durdu, const QString& neden) {
        if (durdu)
            systemd.durum(QStringLiteral("Son kontrol: %1, HATA: %2").arg(kontrolBasi, neden));
    });
    // Every tick of the countdown: a check that hangs stops the ticks, and with them the
    // watchdog.
    QObject::connect(&dongu, &CheckCycle::kalanZamanDegisti, [&] { systemd.canliyim(); });
    sinyalleriBagla(*QCoreApplication::instance());
    console.KonsolaYaz(QStringLiteral("ZorirEderer hizmet olarak başladı. Kontrol aralığı: ") +
                           QString::number(ayarlar.kayit().msj_KontrolDakikaAraligi) +
                           QStringLiteral(" dakika."),
                       Renk::Mavi);
    systemd.hazir(QStringLiteral("Başladı; ilk kontrol bekleniyor"));
    dongu.SayaciYenidenBaslat();
    dongu.Timer2Timer();
    const int kod = QCoreApplication::exec();
    systemd.duruyor();
    console.KonsolaYaz(QStringLiteral("ZorirEderer hizmeti durduruldu."), Renk::Mavi);
    return kod;
}

}  // namespace Headless
