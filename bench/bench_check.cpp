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
using bench::PostgresDatabase;
using bench::sqliteFileConfig;
using bench::peakMemoryKb;
using bench::printLine;

// Processor time of this process (user and system) and the times it gave the processor up
// waiting (for the disk's flushes, or for the database server's answers). On a shared machine the
// wall time also holds the time other processes ran; the processor time does not.
struct CpuUsage {
    qint64 ns = 0;
    long waits = 0;
    static CpuUsage now() {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        const auto nsOf = [](const timeval& t) {
            return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000;
        };
        return {nsOf(r.ru_utime) + nsOf(r.ru_stime), r.ru_nvcsw};
    }
};

struct BenchOptions {
    int declarationCount = 3000;
    QString driver = QStringLiteral("sqlite");
    int hourlyCap = 1000000;
    quint32 seed = 1;
};

// Day counts the generator's plan (30, 7, 0 and -3 days) leaves out: one and two weeks ahead,
// the eve of the deadline, and a handful of reminders after it. With end dates spread over
// seven months this makes about one open declaration in twenty due on any day.
const int kEkPlanGunleri[] = {14, 3, 1, -1, -7, -15, -30};

void insertPlanRow(const TDM1& dm) {
    for (const int day : kEkPlanGunleri)
        dm.exec(QStringLiteral("INSERT INTO MESAJPLAN (KONUTURU, KACGUNKALA, MESAJTIPI, "
                               "DOSYAYIOLUSTURANAGONDER, DOSYAYITESCILEDENEGONDER, "
                               "YONETICIYEGONDER, MUSTERIYEGONDER) VALUES (0, ?, 1, 1, 1, 1, 1)"),
                {day});
}

qint64 countRows(const TDM1& dm, const QString& sql) {
    return SqlValue::integer(dm.readAll(sql).first().value(0));
}

struct Counts {
    qint64 notices = 0;   // log rows of deadline notices
    qint64 queueLog = 0;  // log rows of queued mails
    qint64 queue = 0;     // rows still queued
};

Counts counts(const TDM1& dm) {
    Counts s;
    s.notices = countRows(dm, QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG WHERE KONUTURU = 0"));
    s.queueLog = countRows(dm, QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG WHERE KONUTURU = 1"));
    s.queue = countRows(dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE"));
    return s;
}

// Watches the console during a check: when the outgoing queue began (its first line), how many
// lines went out in red, and whether the hourly cap stopped a scan.
class ConsoleWatcher {
public:
    ConsoleWatcher(Console& console, const QElapsedTimer& timer) : timer_(timer) {
        QObject::connect(&console, &Console::lineAppended,
                         [this](const QString& text, Renk colour) { row(text, colour); });
    }
    void reset() {
        queueStart_ = -1;
        redLines_ = 0;
        capReached_ = false;
        firstRed_.clear();
    }
    qint64 queueStartNs() const { return queueStart_; }
    int redLines() const { return redLines_; }
    bool capReached() const { return capReached_; }
    QString firstRed() const { return firstRed_; }

private:
    void row(const QString& text, Renk colour) {
        if (colour == Renk::Red) {
            if (firstRed_.isEmpty()) firstRed_ = text;
            ++redLines_;
        }
        if (text.contains(QStringLiteral("belirlenen limitlerin üzerinde"))) capReached_ = true;
        // Only a queued mail's line ends this way; a notice's ends in "uyarı mesajı gönderildi."
        if (queueStart_ < 0 && (text.endsWith(QStringLiteral(") konulu mesaj gönderildi.")) ||
                                text.contains(QStringLiteral(") konulu mesaj gönderilemedi!"))))
            queueStart_ = timer_.nsecsElapsed();
    }

    const QElapsedTimer& timer_;
    qint64 queueStart_ = -1;
    int redLines_ = 0;
    bool capReached_ = false;
    QString firstRed_;
};

QString us(double ns) {
    return QString::number(ns / 1e3, 'f', 1) + QStringLiteral(" µs");
}

// Runs one check and prints its figures. `timer` is the watcher's timer, restarted here so that
// the queue's start is measured from this check's start.
void runCheck(const QString& name, const TDM1& dm, CheckParts& n, ConsoleWatcher& watcher,
               QElapsedTimer& timer, qint64 openRecords) {
    const Counts once = counts(dm);
    const long memoryBefore = peakMemoryKb();
    watcher.reset();
    const CpuUsage cpuBefore = CpuUsage::now();
    timer.restart();
    n.check.run();
    const qint64 elapsed = timer.nsecsElapsed();
    const CpuUsage cpuAfter = CpuUsage::now();
    const long memoryAfter = peakMemoryKb();
    const Counts after = counts(dm);

    const qint64 notices = after.notices - once.notices;
    const qint64 queue = after.queueLog - once.queueLog;
    printLine(QStringLiteral("  %1:").arg(name));
    // A scan that the cap stopped did not come to every open record, and which one it stopped
    // at does not show from outside: then only the upper bound is printed.
    const bool capStopped = watcher.capReached();
    if (capStopped)
        printLine(QStringLiteral(
                "    incelenen açık kayıt     en çok %1 (saatlik sınır gönderimi durdurdu)")
                .arg(openRecords));
    else
        printLine(QStringLiteral("    incelenen açık kayıt     %1").arg(openRecords));
    printLine(QStringLiteral("    gönderilen bildirim      %1").arg(notices));
    printLine(QStringLiteral("    gönderilen kuyruk maili  %1 (kuyrukta kalan %2)")
            .arg(queue)
            .arg(after.queue));
    if (watcher.redLines() > 0)
        printLine(QStringLiteral("    kırmızı satır            %1 (ilki: %2)")
                .arg(watcher.redLines())
                .arg(watcher.firstRed()));
    printLine(QStringLiteral("    süre                     %1 (işlemci %2, %3 kez beklendi)")
            .arg(ms(elapsed), ms(cpuAfter.ns - cpuBefore.ns))
            .arg(cpuAfter.waits - cpuBefore.waits));
    if (watcher.queueStartNs() >= 0 && queue > 0) {
        const qint64 scan = watcher.queueStartNs();
        printLine(QStringLiteral("      tarama (yaklaşık)      %1").arg(ms(scan)));
        printLine(QStringLiteral("      kuyruk (yaklaşık)      %1, mail başına %2")
                .arg(ms(elapsed - scan), us(double(elapsed - scan) / queue)));
    }
    if (openRecords > 0 && !capStopped)
        printLine(QStringLiteral("    kayıt başına             %1").arg(us(double(elapsed) / openRecords)));
    if (notices > 0)
        printLine(QStringLiteral("    bildirim başına          %1 (toplam süre / bildirim)")
                .arg(us(double(elapsed) / notices)));
    printLine(QStringLiteral("    tepe bellek (ru_maxrss)  %1 MB (kontrol sırasında +%2 MB)")
            .arg(memoryAfter / 1024.0, 0, 'f', 1)
            .arg((memoryAfter - memoryBefore) / 1024.0, 0, 'f', 1));
}

// Builds the database, runs the three checks and prints their figures. False when anything
// failed (the reason is printed).
bool measure(const QString& name, const DatabaseConfig& cfg, const BenchOptions& a) {
    printLine(QStringLiteral("%1: %2 beyanname, saatlik sınır %3, tohum %4")
            .arg(name)
            .arg(a.declarationCount)
            .arg(a.hourlyCap)
            .arg(a.seed));
    TDM1 dm;
    if (!dm.connectTo(cfg)) {
        printLine(QStringLiteral("  ") + errorLine(TDM1::connectFailedLine()));
        return false;
    }
    QTemporaryDir workDir;
    try {
        QElapsedTimer t;
        t.start();
        StandInSchema::build(dm);
        SchemaUpgrade(dm).run();
        DemoData::generate(dm, a.seed, a.declarationCount, QDate::currentDate());
        insertPlanRow(dm);
        const qint64 openRecords =
            countRows(dm, QStringLiteral("SELECT COUNT(*) FROM GECICI WHERE KAPATILDI = 0"));
        printLine(QStringLiteral("  veri üretimi %1; açık geçici kayıt %2, kuyruk %3, bellek %4 MB")
                .arg(ms(t.nsecsElapsed()))
                .arg(openRecords)
                .arg(countRows(dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")))
                .arg(peakMemoryKb() / 1024.0, 0, 'f', 1));

        SettingsRecord settings;
        settings.msj_ePostaAcik = true;
        settings.msj_ePostaHesapAdi = QStringLiteral("bildirim@musavirlik.com.tr");
        settings.msj_ePostaSaatlikMailAdet = a.hourlyCap;
        RecordSettingsInput inputs(settings);
        SystemClock timer;
        Console console(timer);
        PickupTransport transport(workDir.filePath(QStringLiteral("outbox")));
        CheckParts n(dm, console, settings, inputs, transport, timer, workDir.path());

        QElapsedTimer checkTimer;
        checkTimer.start();
        ConsoleWatcher watcher(console, checkTimer);
        runCheck(QStringLiteral("1. kontrol"), dm, n, watcher, checkTimer, openRecords);
        // Still inside the hour: every cap query reads back the mails the first check sent.
        runCheck(QStringLiteral("2. kontrol (aynı saat içinde, gönderilecek bir şey kalmadı)"), dm,
                  n, watcher, checkTimer, openRecords);
        // The log's mails moved to yesterday: the cap query finds an empty hour, and what is
        // left is the cost of walking the open records (the log table itself is still read).
        dm.exec(QStringLiteral("UPDATE GIDENMESAJLOG SET GONDERIMZAMANI = ?"),
                {QDateTime::currentDateTime().addDays(-1)});
        runCheck(QStringLiteral("3. kontrol (son bir saatte gönderim yok)"), dm, n, watcher,
                  checkTimer, openRecords);
        const int eml = QDir(workDir.filePath(QStringLiteral("outbox")))
                            .entryList({QStringLiteral("*.eml")}, QDir::Files)
                            .size();
        printLine(QStringLiteral("  bırakma klasöründe %1 .eml dosyası").arg(eml));
        return true;
    } catch (const DatabaseError& e) {
        printLine(QStringLiteral("  ") + errorLine(e.text()));
    } catch (const std::exception& e) {
        printLine(QStringLiteral("  ") + errorLine(QString::fromUtf8(e.what())));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arg = app.arguments();
    BenchOptions a;
    if (arg.size() > 1) a.declarationCount = arg.at(1).toInt();
    if (arg.size() > 2) a.driver = arg.at(2);
    if (arg.size() > 3) a.hourlyCap = arg.at(3).toInt();
    if (arg.size() > 4) a.seed = arg.at(4).toUInt();
    const QStringList drivers{QStringLiteral("sqlite"), QStringLiteral("postgres"),
                                QStringLiteral("both")};
    if (a.declarationCount < 1 || !drivers.contains(a.driver)) {
        printLine(
            QStringLiteral("Kullanım: bench_check [BEYANNAME=3000] [sqlite|postgres|both] "
                           "[SAATLIK_SINIR=1000000] [TOHUM=1]"));
        return 2;
    }
    RegionalFormat::instance().configure(QStringLiteral("tr_TR"));

    bool ok = true;

    if (a.driver != QLatin1String("postgres")) {
        QTemporaryDir folder;
        const DatabaseConfig sqlite = sqliteFileConfig(folder);
        ok = measure(QStringLiteral("SQLite"), sqlite, a) && ok;
    }
    if (a.driver != QLatin1String("sqlite")) {
        if (qEnvironmentVariable("ZR_TEST_PGPORT").isEmpty()) {
            printLine(
                QStringLiteral("PostgreSQL: ZR_TEST_PGPORT yok, atlandı "
                               "(scripts/pg-test-server.sh ile sunucuyu başlatın)"));
            return a.driver == QLatin1String("postgres") ? 1 : (ok ? 0 : 1);
        }
        PostgresDatabase pg;
        ok = measure(QStringLiteral("PostgreSQL"), pg.config(), a) && ok;
    }
    return ok ? 0 : 1;
}
