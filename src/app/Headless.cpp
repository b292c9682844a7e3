#include "app/Headless.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cstdio>
#include <memory>

#include "Version.h"
#include "app/CheckCycle.h"
#include "app/CommandLine.h"
#include "app/FirstStart.h"
#include "app/Startup.h"
#include "app/SystemdNotifier.h"
#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseError.h"
#include "data/SqlValue.h"
#include "declaration/IzlenenBeyanname.h"
#include "helpers/AppError.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "helpers/SecretScrubber.h"
#include "mail/RecordSettingsInput.h"
#include "mail/SettingsStore.h"
#include "mail/TestMail.h"
#include "os/Platform.h"
#include "report/BalanceReport.h"
#include "report/DeclarationReport.h"
#include "rules/Notifier.h"
#include "rules/QueueAttempts.h"
#include "rules/QueueStatus.h"

namespace {

void satirYaz(FILE* hedef, const QString& metin) {
    const QByteArray b = (SecretScrubber::scrub(metin) + QLatin1Char('\n')).toUtf8();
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
    const bool terminal = Os::renkliTerminal(hedef);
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
        throw AppError(
            AppError::Tur::Ayar,
            QStringLiteral("Geçersiz DOSYAID: \"%1\" (bir tam sayı olmalı).").arg(komut.dosyaId));
    }
    using namespace SqlValue;
    const auto dosyalar = dm.readAll(
        QStringLiteral("SELECT DOSYAID,REJIMKODU FROM DOSYALAR WHERE DOSYAID = ?"), {dosyaId});
    if (dosyalar.isEmpty()) {
        hataYaz(QStringLiteral("HATA: %1 numaralı beyanname dosyası bulunamadı.").arg(dosyaId));
        return cikisSayisi(CikisKodu::IslemHatasi);
    }
    const QString rejimKodu = text(dosyalar.first().value(QStringLiteral("REJIMKODU")));
    if (IzlenenBeyanname::turBelirle(rejimKodu) == BeyannameTuru::Diger) {
        hataYaz(QStringLiteral("HATA: %1 numaralı beyanname geçici ithalat veya geçici ihracat "
                               "beyannamesi değil (rejim kodu: \"%2\").")
                    .arg(dosyaId)
                    .arg(rejimKodu));
        return cikisSayisi(CikisKodu::IslemHatasi);
    }
    const auto kayitlar = dm.readAll(
        IzlenenBeyanname::acikKayitlarSorgusu() + QStringLiteral("\nAND G.DOSYAID = ?"), {dosyaId});
    if (kayitlar.isEmpty()) {
        hataYaz(QStringLiteral("HATA: %1 numaralı beyannamenin açık geçici rejim kaydı yok.")
                    .arg(dosyaId));
        return cikisSayisi(CikisKodu::IslemHatasi);
    }
    const QDate bugun = clock.today();
    BalanceReport rapor(dm, clock);
    DeclarationReport::olustur(rapor, dm, bugun, IzlenenBeyanname::oku(kayitlar.first(), bugun));
    const QByteArray icerik = rapor.dosyaIcerigi();

    if (komut.outputFile.isEmpty()) {
        std::fwrite(icerik.constData(), 1, icerik.size(), stdout);
        std::fflush(stdout);
        return cikisSayisi(CikisKodu::Tamam);
    }
    QSaveFile f(komut.outputFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(icerik) != icerik.size() || !f.commit()) {
        throw AppError(AppError::Tur::Dosya, QStringLiteral("Bakiye listesi yazılamadı: %1 (%2)")
                                                 .arg(komut.outputFile, f.errorString()));
    }
    return cikisSayisi(CikisKodu::Tamam);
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
        return cikisSayisi(CikisKodu::Tamam);
    }
    bool ok = false;
    const qint64 id = hedef.toLongLong(&ok);
    if (!ok) {
        throw AppError(AppError::Tur::Ayar,
                       QStringLiteral("Geçersiz kuyruk satırı: \"%1\" (bir EPOSTAQUEID ya da "
                                      "all olmalı).")
                           .arg(hedef));
    }
    const bool kuyruktaVar =
        !dm.readAll(QStringLiteral("SELECT EPOSTAQUEID FROM EPOSTAQUE WHERE EPOSTAQUEID = ?"), {id})
             .isEmpty();
    const int silinen = denemeler.serbestBirak(id);
    if (!kuyruktaVar) {
        hataYaz(
            QStringLiteral("HATA: %1 numaralı kuyruk satırı EPOSTAQUE tablosunda yok.").arg(id));
        return cikisSayisi(CikisKodu::IslemHatasi);
    }
    if (silinen == 0)
        ciktiYaz(QStringLiteral("%1 numaralı kuyruk satırının deneme kaydı yok; satır zaten her "
                                "kontrolde gönderilmeye çalışılıyor.")
                     .arg(id));
    else
        ciktiYaz(QStringLiteral("%1 numaralı kuyruk satırının deneme kaydı ve bekletmesi "
                                "kaldırıldı; satır bir sonraki kontrolde gönderilecek.")
                     .arg(id));
    return cikisSayisi(CikisKodu::Tamam);
}

}  // namespace

namespace Headless {

int calistir(const CommandLine& komut, const DemoHazirlayici& demoHazirla) {
    if (komut.is == CommandLine::Is::Yardim) {
        ciktiYaz(CommandLine::yardimMetni());
        return cikisSayisi(CikisKodu::Tamam);
    }
    if (komut.is == CommandLine::Is::Surum) {
        ciktiYaz(QStringLiteral("ZorirEderer Uyarlama: %1 Derleme: %2")
                     .arg(QLatin1String(Surum::uyarlama), QLatin1String(Surum::derleme)));
        return cikisSayisi(CikisKodu::Tamam);
    }

    // The balance list is a Windows-1254 document: on a terminal it shows as broken letters
    // and may leave the terminal in a strange state. It goes to a file (--output) or into a
    // redirection, which is where it is wanted anyway; the run is refused before the database
    // is touched.
    if (komut.is == CommandLine::Is::BakiyeRaporu && komut.outputFile.isEmpty() &&
        Os::terminalMi(stdout)) {
        hataYaz(QStringLiteral(
                    "HATA: Bakiye listesi Windows-1254 kodlu bir HTML belgesidir; terminale "
                    "yazılmaz. Bir dosyaya yazmak için --output ekleyiniz (örneğin --output "
                    "bakiye-%1.html) ya da çıktıyı bir dosyaya yönlendiriniz (> bakiye-%1.html).")
                    .arg(komut.dosyaId.trimmed()));
        return cikisSayisi(CikisKodu::AyarHatasi);
    }

    std::unique_ptr<Startup> baslangic;
    try {
        QString ayarDosyasi = komut.ayarDosyasi();
        if (komut.is == CommandLine::Is::Demo) {
            ayarDosyasi = demoHazirla(komut.demoDir);
        } else if (!QFileInfo::exists(ayarDosyasi)) {
            // Which file was looked for, where the example is and how to make the file.
            hataYaz(FirstStart::missingSettingsText(ayarDosyasi));
            return cikisSayisi(CikisKodu::AyarHatasi);
        }
        baslangic = std::make_unique<Startup>(ayarDosyasi);
    } catch (const AppError& e) {
        hataYaz(e.konsolMetni());
        return cikisSayisi(e.cikisKodu());
    }
    const Clock& clock = baslangic->clock();
    Console& console = baslangic->console();
    TDM1& dm = baslangic->dm();
    konsoluCiktiyaBagla(console, komut.is == CommandLine::Is::BakiyeRaporu ||
                                     komut.is == CommandLine::Is::KuyrukDurumu);
    // A settings key the program does not know (a typing error) is named with the nearest
    // known one; the run goes on with the file.
    for (const QString& uyari : baslangic->ayarUyarilari())
        console.KonsolaYaz(uyari, Renk::Kirmizi);
    if (!baslangic->yukseltmeHatasi().isEmpty())
        console.KonsolaYaz(QStringLiteral("HATA: Veritabanı yükseltmesi tamamlanamadı: ") +
                               baslangic->yukseltmeHatasi(),
                           Renk::Kirmizi);

    // None of these needs the mail settings (nor the key that opens them): the balance list
    // reads the declaration, the other two the queue's own records only.
    if (komut.is == CommandLine::Is::BakiyeRaporu || komut.is == CommandLine::Is::KuyrukDurumu ||
        komut.is == CommandLine::Is::YenidenDene) {
        try {
            if (komut.is == CommandLine::Is::BakiyeRaporu) return bakiyeRaporu(dm, clock, komut);
            if (komut.is == CommandLine::Is::KuyrukDurumu)
                return kuyrukDurumu(dm, clock, komut.json);
            return yenidenDene(dm, komut.yenidenDenenecek);
        } catch (const AppError& e) {
            hataYaz(e.konsolMetni());
            return cikisSayisi(e.cikisKodu());
        } catch (const std::exception& e) {
            hataYaz(QStringLiteral("HATA: ") + hataMetni(e));
            return cikisSayisi(CikisKodu::IslemHatasi);
        }
    }

    SettingsStore& ayarlar = baslangic->ayarlar();
    try {
        baslangic->ayarlariYukle();
    } catch (const AppError& e) {
        hataYaz(e.konsolMetni());
        return cikisSayisi(e.cikisKodu());
    }

    RecordSettingsInput input(ayarlar.kayit());
    MailTransport& transport = baslangic->transport();

    if (komut.is == CommandLine::Is::TestPostasi) {
        TestMail test(console, input, transport, clock);
        switch (test.gonder()) {
            case TestMail::Sonuc::Gonderildi:
                return cikisSayisi(CikisKodu::Tamam);
            case TestMail::Sonuc::AdresYok:
                hataYaz(QStringLiteral(
                    "HATA: Test ePostası gönderim adresi boş; ayarlardan bir adres giriniz."));
                return cikisSayisi(CikisKodu::IslemHatasi);
            case TestMail::Sonuc::Hata:
                return cikisSayisi(CikisKodu::IslemHatasi);
        }
    }

    Notifier notifier(dm, console, ayarlar.kayit(), input, transport, clock,
                      baslangic->config().workDir);
    notifier.queue.kaliciHataSiniriAyarla(baslangic->config().mail.maxPermanentFailures);
    notifier.check.setProgram(komut.is == CommandLine::Is::TekKontrol
                                  ? QStringLiteral("tek kontrol")
                              : komut.is == CommandLine::Is::Demo ? QStringLiteral("demo")
                                                                  : QStringLiteral("hizmet"));

    if (komut.is == CommandLine::Is::TekKontrol || komut.is == CommandLine::Is::Demo) {
        try {
            notifier.check.calistir();
        } catch (const std::exception& e) {
            console.KonsolaYaz(QStringLiteral("HATA: Kontrol yarıda kaldı: ") + hataMetni(e),
                               Renk::Kirmizi);
            return cikisSayisi(CikisKodu::IslemHatasi);
        }
        return cikisSayisi(notifier.check.gonderilemeyenSayisi() > 0 ? CikisKodu::GonderimHatasi
                                                                     : CikisKodu::Tamam);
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
    Os::durdurmaIstegindeCik(*QCoreApplication::instance());
    systemd.hazir(QStringLiteral("Başladı; ilk kontrol bekleniyor"));
    dongu.SayaciYenidenBaslat();
    dongu.Timer2Timer();
    console.KonsolaYaz(dongu.baslangicMetni(QStringLiteral("ZorirEderer hizmet olarak başladı."),
                                            baslangic->config().database.tanim(), clock.now()),
                       Renk::Mavi);
    const int sonuc = QCoreApplication::exec();
    systemd.duruyor();
    console.KonsolaYaz(QStringLiteral("ZorirEderer hizmeti durduruldu."), Renk::Mavi);
    return sonuc;
}

}  // namespace Headless
