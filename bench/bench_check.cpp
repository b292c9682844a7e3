// Runs whole checks on a generated customs database and prints what they did and what they
// cost. The first check finds a realistic share of declarations due and a queue to drain. The
// second, in the same hour, finds nothing left to send but its cap queries read back every mail
// the first one sent. The third runs after the log has been moved a day back: the cost of
// walking the open records. Mails go to a pickup folder, so the figures hold no network time.
//
//   bench_check [DECLARATIONS=3000] [sqlite|postgres|both] [HOURLY_CAP=1000000] [SEED=1]
//
// postgres (or both) needs the test server's variables (ZR_TEST_PGHOST, ZR_TEST_PGPORT,
// ZR_TEST_PGUSER), as scripts/pg-test-server.sh sets them. HOURLY_CAP counts addresses;
// the default is high enough that the cap never stops the first check, so every due notice is
// built and sent in it.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchSupport.h"
#include "console/Console.h"
#include "data/DataModule.h"
#include "data/SchemaUpgrade.h"
#include "data/SqlValue.h"
#include "demo/DemoData.h"
#include "demo/StandInSchema.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "mail/PickupTransport.h"
#include "mail/RecordSettingsInput.h"
#include "rules/CheckParts.h"

namespace {

using bench::ms;
using bench::PostgresVeritabani;
using bench::sqliteDosyasi;
using bench::tepeBellekKB;
using bench::yaz;

// Processor time of this process (user and system) and the times it gave the processor up
// waiting (for the disk's flushes, or for the database server's answers). On a shared machine the
// wall time also holds the time other processes ran; the processor time does not.
struct Islemci {
    qint64 ns = 0;
    long bekleme = 0;
    static Islemci simdi() {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        const auto nsOf = [](const timeval& t) {
            return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000;
        };
        return {nsOf(r.ru_utime) + nsOf(r.ru_stime), r.ru_nvcsw};
    }
};

struct Ayarlar {
    int declarationCount = 3000;
    QString surucu = QStringLiteral("sqlite");
    int hourlyCap = 1000000;
    quint32 seed = 1;
};

// Day counts the generator's plan (30, 7, 0 and -3 days) leaves out: one and two weeks ahead,
// the eve of the deadline, and a handful of reminders after it. With end dates spread over
// seven months this makes about one open declaration in twenty due on any day.
const int kEkPlanGunleri[] = {14, 3, 1, -1, -7, -15, -30};

void planEkle(const TDM1& dm) {
    for (const int gun : kEkPlanGunleri)
        dm.exec(QStringLiteral("INSERT INTO MESAJPLAN (KONUTURU, KACGUNKALA, MESAJTIPI, "
                               "DOSYAYIOLUSTURANAGONDER, DOSYAYITESCILEDENEGONDER, "
                               "YONETICIYEGONDER, MUSTERIYEGONDER) VALUES (0, ?, 1, 1, 1, 1, 1)"),
                {gun});
}

qint64 say(const TDM1& dm, const QString& sql) {
    return SqlValue::integer(dm.readAll(sql).first().value(0));
}

struct Sayimlar {
    qint64 bildirim = 0;   // log rows of deadline notices
    qint64 kuyrukLog = 0;  // log rows of queued mails
    qint64 kuyruk = 0;     // rows still queued
};

Sayimlar sayimlar(const TDM1& dm) {
    Sayimlar s;
    s.bildirim = say(dm, QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG WHERE KONUTURU = 0"));
    s.kuyrukLog = say(dm, QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG WHERE KONUTURU = 1"));
    s.kuyruk = say(dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE"));
    return s;
}

// Watches the console during a check: when the outgoing queue began (its first line), how many
// lines went out in red, and whether the hourly cap stopped a scan.
class KonsolIzleyici {
public:
    KonsolIzleyici(Console& console, const QElapsedTimer& saat) : saat_(saat) {
        QObject::connect(&console, &Console::lineAppended,
                         [this](const QString& text, Renk colour) { row(text, colour); });
    }
    void reset() {
        kuyrukBasi_ = -1;
        kirmizi_ = 0;
        sinir_ = false;
        ilkKirmizi_.clear();
    }
    qint64 kuyrukBasiNs() const { return kuyrukBasi_; }
    int kirmizi() const { return kirmizi_; }
    bool sinirAsildi() const { return sinir_; }
    QString ilkKirmizi() const { return ilkKirmizi_; }

private:
    void row(const QString& text, Renk colour) {
        if (colour == Renk::Red) {
            if (ilkKirmizi_.isEmpty()) ilkKirmizi_ = text;
            ++kirmizi_;
        }
        if (text.contains(QStringLiteral("belirlenen limitlerin üzerinde"))) sinir_ = true;
        // Only a queued mail's line ends this way; a notice's ends in "uyarı mesajı gönderildi."
        if (kuyrukBasi_ < 0 && (text.endsWith(QStringLiteral(") konulu mesaj gönderildi.")) ||
                                text.contains(QStringLiteral(") konulu mesaj gönderilemedi!"))))
            kuyrukBasi_ = saat_.nsecsElapsed();
    }

    const QElapsedTimer& saat_;
    qint64 kuyrukBasi_ = -1;
    int kirmizi_ = 0;
    bool sinir_ = false;
    QString ilkKirmizi_;
};

QString us(double ns) {
    return QString::number(ns / 1e3, 'f', 1) + QStringLiteral(" µs");
}

// Runs one check and prints its figures. `saat` is the watcher's timer, restarted here so that
// the queue's start is measured from this check's start.
void runCheck(const QString& name, const TDM1& dm, CheckParts& n, KonsolIzleyici& izleyici,
               QElapsedTimer& saat, qint64 acikKayit) {
    const Sayimlar once = sayimlar(dm);
    const long bellekOnce = tepeBellekKB();
    izleyici.reset();
    const Islemci islemciOnce = Islemci::simdi();
    saat.restart();
    n.check.run();
    const qint64 sure = saat.nsecsElapsed();
    const Islemci islemciSonra = Islemci::simdi();
    const long bellekSonra = tepeBellekKB();
    const Sayimlar sonra = sayimlar(dm);

    const qint64 bildirim = sonra.bildirim - once.bildirim;
    const qint64 kuyruk = sonra.kuyrukLog - once.kuyrukLog;
    yaz(QStringLiteral("  %1:").arg(name));
    // A scan that the cap stopped did not come to every open record, and which one it stopped
    // at does not show from outside: then only the upper bound is printed.
    const bool durdu = izleyici.sinirAsildi();
    if (durdu)
        yaz(QStringLiteral(
                "    incelenen açık kayıt     en çok %1 (saatlik sınır gönderimi durdurdu)")
                .arg(acikKayit));
    else
        yaz(QStringLiteral("    incelenen açık kayıt     %1").arg(acikKayit));
    yaz(QStringLiteral("    gönderilen bildirim      %1").arg(bildirim));
    yaz(QStringLiteral("    gönderilen kuyruk maili  %1 (kuyrukta kalan %2)")
            .arg(kuyruk)
            .arg(sonra.kuyruk));
    if (izleyici.kirmizi() > 0)
        yaz(QStringLiteral("    kırmızı satır            %1 (ilki: %2)")
                .arg(izleyici.kirmizi())
                .arg(izleyici.ilkKirmizi()));
    yaz(QStringLiteral("    süre                     %1 (işlemci %2, %3 kez beklendi)")
            .arg(ms(sure), ms(islemciSonra.ns - islemciOnce.ns))
            .arg(islemciSonra.bekleme - islemciOnce.bekleme));
    if (izleyici.kuyrukBasiNs() >= 0 && kuyruk > 0) {
        const qint64 tarama = izleyici.kuyrukBasiNs();
        yaz(QStringLiteral("      tarama (yaklaşık)      %1").arg(ms(tarama)));
        yaz(QStringLiteral("      kuyruk (yaklaşık)      %1, mail başına %2")
                .arg(ms(sure - tarama), us(double(sure - tarama) / kuyruk)));
    }
    if (acikKayit > 0 && !durdu)
        yaz(QStringLiteral("    kayıt başına             %1").arg(us(double(sure) / acikKayit)));
    if (bildirim > 0)
        yaz(QStringLiteral("    bildirim başına          %1 (toplam süre / bildirim)")
                .arg(us(double(sure) / bildirim)));
    yaz(QStringLiteral("    tepe bellek (ru_maxrss)  %1 MB (kontrol sırasında +%2 MB)")
            .arg(bellekSonra / 1024.0, 0, 'f', 1)
            .arg((bellekSonra - bellekOnce) / 1024.0, 0, 'f', 1));
}

// Builds the database, runs the three checks and prints their figures. False when anything
// failed (the reason is printed).
bool olc(const QString& name, const DatabaseConfig& cfg, const Ayarlar& a) {
    yaz(QStringLiteral("%1: %2 beyanname, saatlik sınır %3, tohum %4")
            .arg(name)
            .arg(a.declarationCount)
            .arg(a.hourlyCap)
            .arg(a.seed));
    TDM1 dm;
    if (!dm.connectTo(cfg)) {
        yaz(QStringLiteral("  ") + errorLine(TDM1::connectFailedLine()));
        return false;
    }
    QTemporaryDir calisma;
    try {
        QElapsedTimer t;
        t.start();
        StandInSchema::build(dm);
        SchemaUpgrade(dm).run();
        DemoData::generate(dm, a.seed, a.declarationCount, QDate::currentDate());
        planEkle(dm);
        const qint64 acikKayit =
            say(dm, QStringLiteral("SELECT COUNT(*) FROM GECICI WHERE KAPATILDI = 0"));
        yaz(QStringLiteral("  veri üretimi %1; açık geçici kayıt %2, kuyruk %3, bellek %4 MB")
                .arg(ms(t.nsecsElapsed()))
                .arg(acikKayit)
                .arg(say(dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")))
                .arg(tepeBellekKB() / 1024.0, 0, 'f', 1));

        SettingsRecord ayarlar;
        ayarlar.msj_ePostaAcik = true;
        ayarlar.msj_ePostaHesapAdi = QStringLiteral("bildirim@musavirlik.com.tr");
        ayarlar.msj_ePostaSaatlikMailAdet = a.hourlyCap;
        RecordSettingsInput girdi(ayarlar);
        SystemClock saat;
        Console konsol(saat);
        PickupTransport tasiyici(calisma.filePath(QStringLiteral("outbox")));
        CheckParts n(dm, konsol, ayarlar, girdi, tasiyici, saat, calisma.path());

        QElapsedTimer kontrolSaati;
        kontrolSaati.start();
        KonsolIzleyici izleyici(konsol, kontrolSaati);
        runCheck(QStringLiteral("1. kontrol"), dm, n, izleyici, kontrolSaati, acikKayit);
        // Still inside the hour: every cap query reads back the mails the first check sent.
        runCheck(QStringLiteral("2. kontrol (aynı saat içinde, gönderilecek bir şey kalmadı)"), dm,
                  n, izleyici, kontrolSaati, acikKayit);
        // The log's mails moved to yesterday: the cap query finds an empty hour, and what is
        // left is the cost of walking the open records (the log table itself is still read).
        dm.exec(QStringLiteral("UPDATE GIDENMESAJLOG SET GONDERIMZAMANI = ?"),
                {QDateTime::currentDateTime().addDays(-1)});
        runCheck(QStringLiteral("3. kontrol (son bir saatte gönderim yok)"), dm, n, izleyici,
                  kontrolSaati, acikKayit);
        const int eml = QDir(calisma.filePath(QStringLiteral("outbox")))
                            .entryList({QStringLiteral("*.eml")}, QDir::Files)
                            .size();
        yaz(QStringLiteral("  bırakma klasöründe %1 .eml dosyası").arg(eml));
        return true;
    } catch (const DatabaseError& e) {
        yaz(QStringLiteral("  ") + errorLine(e.text()));
    } catch (const std::exception& e) {
        yaz(QStringLiteral("  ") + errorLine(QString::fromUtf8(e.what())));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arg = app.arguments();
    Ayarlar a;
    if (arg.size() > 1) a.declarationCount = arg.at(1).toInt();
    if (arg.size() > 2) a.surucu = arg.at(2);
    if (arg.size() > 3) a.hourlyCap = arg.at(3).toInt();
    if (arg.size() > 4) a.seed = arg.at(4).toUInt();
    const QStringList suruculer{QStringLiteral("sqlite"), QStringLiteral("postgres"),
                                QStringLiteral("both")};
    if (a.declarationCount < 1 || !suruculer.contains(a.surucu)) {
        yaz(
            QStringLiteral("Kullanım: bench_check [BEYANNAME=3000] [sqlite|postgres|both] "
                           "[SAATLIK_SINIR=1000000] [TOHUM=1]"));
        return 2;
    }
    RegionalFormat::instance().configure(QStringLiteral("tr_TR"));

    bool tamam = true;

    if (a.surucu != QLatin1String("postgres")) {
        QTemporaryDir klasor;
        const DatabaseConfig sqlite = sqliteDosyasi(klasor);
        tamam = olc(QStringLiteral("SQLite"), sqlite, a) && tamam;
    }
    if (a.surucu != QLatin1String("sqlite")) {
        if (qEnvironmentVariable("ZR_TEST_PGPORT").isEmpty()) {
            yaz(
                QStringLiteral("PostgreSQL: ZR_TEST_PGPORT yok, atlandı "
                               "(scripts/pg-test-server.sh ile sunucuyu başlatın)"));
            return a.surucu == QLatin1String("postgres") ? 1 : (tamam ? 0 : 1);
        }
        PostgresVeritabani pg;
        tamam = olc(QStringLiteral("PostgreSQL"), pg.config(), a) && tamam;
    }
    return tamam ? 0 : 1;
}
