// Builds the balance list of one large temporary declaration on a SQLite customs database and
// prints how long the build takes (the stored Windows-1254 form grows with it) and the
// statements it sends. Also prints the time of merely fetching the declaration's rows (its items
// and their closing items, two SELECTs) and the ratio of the build to that.
//
//   bench_report [ITEMS] [CLOSINGS_PER_ITEM] [RUNS]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

#include "BenchSupport.h"
#include "data/DataModule.h"
#include "data/SchemaUpgrade.h"
#include "demo/StandInSchema.h"
#include "helpers/Clock.h"
#include "helpers/RegionalFormat.h"
#include "report/BalanceReport.h"
#include "report/DeclarationReport.h"

using bench::sqliteFileConfig;

namespace {
// Processor time of this thread: steadier than wall time while other work shares the machine.
qint64 threadCpuNs() {
    // Seconds and nanoseconds are folded into one nanosecond count, so 2 s and 500 ns become
    // 2000000500.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Declaration 1 gets itemCount items, and declaration 2 gets closingCount closing items for each
// of them. Every closing item points back to its item through GIKALEMID. Item and closing IDs come
// from one counter: with 5 closings per item, item 1 is ID 1 and its closings are 2 to 6, then
// item 2 is ID 7.
void fill(const TDM1& dm, int itemCount, int closingCount) {
    dm.exec(QStringLiteral("INSERT INTO ADRES (ADRESID, ADI) VALUES (10, ?)"),
            {QStringLiteral("Şükrü Çığ Dış Ticaret Ltd. Şti.")});
    dm.exec(QStringLiteral("INSERT INTO ULKELER (KODU, ADI) VALUES ('DE', 'ALMANYA')"));
    dm.exec(QStringLiteral("INSERT INTO OLCUBIRIMLERI (KODU, ADI) VALUES ('KGM', ?)"),
            {QStringLiteral("KİLOGRAM")});
    dm.exec(QStringLiteral("INSERT INTO GUMRUKLER (KODU, ADI) VALUES ('340100', ?)"),
            {QStringLiteral("Halkalı Gümrük Müdürlüğü")});
    // Declaration 1 is the one the report is built on. Its DOSYAID, TESCILNO and registration time
    // match the WatchedDeclaration that main sets up.
    dm.exec(QStringLiteral(
        "INSERT INTO DOSYALAR (DOSYAID, ALICIADRESID, GONDERICIADRESID, TESCILNO, TESCILTARIHI, "
        "REJIMKODU, BEYANNAMEIPTAL) VALUES (1, 10, 11, '24340100IM000001', '2024-01-15 00:00:00', "
        "'5300', 0)"));
    // Declaration 2 holds every closing item. Its GONDERILENGUMRUKKODU matches the GUMRUKLER row
    // inserted above.
    dm.exec(QStringLiteral(
        "INSERT INTO DOSYALAR (DOSYAID, ALICIADRESID, GONDERICIADRESID, TESCILNO, TESCILTARIHI, "
        "REJIMKODU, GONDERILENGUMRUKKODU, BEYANNAMEIPTAL) VALUES (2, 11, 10, "
        "'24340100EX000002', '2024-02-03 14:30:00', '3153', '340100', 0)"));
    // One statement text serves both items and closing items. Its placeholders bind, in order,
    // KALEMID, DOSYAID, KALEMSIRANO, NETAGIRLIK, FATURATUTARI, MIKTAR31 and GIKALEMID.
    const QString item = QStringLiteral(
        "INSERT INTO KALEMLER (KALEMID, DOSYAID, KALEMSIRANO, GTIP, TICARITANIMI, NETAGIRLIK, "
        "FATURATUTARI, FATURADK, MIKTAR31, OLCUBIRIMI31, MENSEIULKEKODU, GIKALEMID) "
        "VALUES (?, ?, ?, '730410100000', 'ÇELİK BORU DİKİŞSİZ SICAK HADDELENMİŞ', ?, ?, 'USD', "
        "?, 'KGM', 'DE', ?)");
    // All item and closing inserts run inside one transaction that is committed after the last
    // row.
    dm.transaction();
    int id = 1;
    for (int i = 0; i < itemCount; ++i) {
        const int itemId = id++;
        // An item belongs to declaration 1 and is numbered from 1. It has net weight 1000, amount
        // 12345.67 and quantity 100, and its GIKALEMID is a null QVariant because it closes
        // nothing.
        dm.exec(item, {itemId, 1, i + 1, 1000.0, 12345.67, 100.0, QVariant()});
        // Closing sequence numbers restart at 1 for each item, so they repeat across items. Each
        // closing row refers to its item through itemId.
        for (int k = 0; k < closingCount; ++k)
            dm.exec(item, {id++, 2, k + 1, 1.5, 10.01, 0.1, itemId});
    }
    dm.commit();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The defaults are 200 items, 5 closings per item and 5 runs. toInt gives 0 for text that is
    // not a number.
    const int itemCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const int closingCount = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;
    const int runs = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 5;
    RegionalFormat::instance().configure(QStringLiteral("tr_TR"));

    // The temporary directory holds the SQLite file and is removed, with the file, when dir goes
    // out of scope.
    QTemporaryDir dir;
    const DatabaseConfig cfg = sqliteFileConfig(dir);
    TDM1 dm;
    // The schema is built, upgraded and filled in that order. Any DatabaseError along the way ends
    // the program with exit code 1.
    try {
        if (!dm.connectTo(cfg)) {
            std::fprintf(stderr, "Veritabanı açılamadı: %s\n", qPrintable(cfg.path));
            return 1;
        }
        StandInSchema::build(dm);
        SchemaUpgrade(dm).run();
        fill(dm, itemCount, closingCount);
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }

    // The fixed clock makes every run build against the same day.
    FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
    // b describes declaration 1 as fill inserted it. companyId 10 is the ADRES row inserted there,
    // and periodEnd falls after the clock's day.
    WatchedDeclaration b;
    b.dosyaId = 1;
    b.kind = BeyannameTuru::TemporaryImport;
    b.companyId = 10;
    b.tescilNo = QStringLiteral("24340100IM000001");
    b.tescilTarihi = QDateTime(QDate(2024, 1, 15), QTime(0, 0));
    b.periodEnd = QDateTime(QDate(2024, 3, 20), QTime(0, 0));

    std::printf("items %d, closings per item %d, runs %d\n", itemCount, closingCount, runs);
    // The value -1 means no run yet, so the first run always sets the best.
    qint64 bestBuild = -1;
    qint64 bestBuildCpu = -1;
    for (int r = 0; r < runs; ++r) {
        // A fresh report each run keeps one run's content out of the next.
        BalanceReport report(dm, clock);
        QElapsedTimer t;
        // The statement counter is read before and after, so the printed count covers this build
        // alone.
        const quint64 statementsBefore = dm.statementCount();
        const qint64 cpuBefore = threadCpuNs();
        t.start();
        DeclarationReport::build(report, dm, clock.today(), b);
        const QByteArray file = report.fileContent();
        // The stored form is written as the document grows: the build is the whole cost.
        const qint64 build = t.nsecsElapsed();
        const qint64 buildCpu = threadCpuNs() - cpuBefore;
        // Only the fastest run is kept, for wall time and processor time separately.
        if (bestBuild < 0 || build < bestBuild) bestBuild = build;
        if (bestBuildCpu < 0 || buildCpu < bestBuildCpu)
            bestBuildCpu = buildCpu;
        std::printf(
            "run %d: build with the stored form %.1f ms, %llu statements, %lld lines, "
            "%lld bytes\n",
            r + 1, build / 1e6, static_cast<unsigned long long>(dm.statementCount() - statementsBefore),
            static_cast<long long>(file.count("\r\n")), static_cast<long long>(file.size()));
    }

    qint64 bestRead = -1;
    qint64 bestReadCpu = -1;
    // The fetch baseline reads the same rows the build needs. With the defaults that is 200 items
    // plus 200 × 5 closings, so 1200 rows.
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        const qint64 cpuBefore = threadCpuNs();
        t.start();
        const qsizetype row =
            dm.readAll(QStringLiteral("SELECT * FROM KALEMLER WHERE DOSYAID = 1")).size() +
            dm.readAll(QStringLiteral("SELECT K.* FROM KALEMLER AS K JOIN KALEMLER AS I ON "
                                      "K.GIKALEMID = I.KALEMID WHERE I.DOSYAID = 1"))
                .size();
        const qint64 readTime = t.nsecsElapsed();
        const qint64 readCpu = threadCpuNs() - cpuBefore;
        if (bestRead < 0 || readTime < bestRead) bestRead = readTime;
        if (bestReadCpu < 0 || readCpu < bestReadCpu)
            bestReadCpu = readCpu;
        std::printf("fetch %d: %.1f ms, %lld rows\n", r + 1, readTime / 1e6,
                    static_cast<long long>(row));
    }
    // The ratio is the best build over the best fetch; for example, 30 ms against 2 ms prints
    // 15.00x.
    std::printf("best build %.1f ms, best fetch %.1f ms, ratio %.2fx\n", bestBuild / 1e6,
                bestRead / 1e6, double(bestBuild) / bestRead);
    std::printf("processor time: best build %.1f ms, best fetch %.1f ms, ratio %.2fx\n",
                bestBuildCpu / 1e6, bestReadCpu / 1e6,
                double(bestBuildCpu) / bestReadCpu);
    return 0;
}
