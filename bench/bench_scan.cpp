// The deadline scan over many open records of which none is due: one whole check in a process
// of its own (so its peak memory is the check's), against the scan's one SELECT run by the
// sqlite3 shell or by psql over loopback into /dev/null. Also prints the statements the check
// sent, from the data module's counter.
//
//   bench_scan [RECORDS=100000] [sqlite|postgres|both]
//
// postgres (or both) needs the test server's variables, as scripts/pg-test-server.sh sets them.
#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "console/Console.h"
#include "declaration/WatchedDeclaration.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "mail/PickupTransport.h"
#include "mail/RecordSettingsInput.h"
#include "rules/CheckParts.h"

using namespace bench;

namespace {

// Open temporary imports whose ends lie 40 to 339 days ahead; the plan names 30, 7, 0 and -3.
void doldur(const TDM1& dm, int kayitSayisi) {
    dm.exec(QStringLiteral("UPDATE SABITLER SET GECICIMAILGONDERIMACIK = 1"));
    dm.exec(QStringLiteral(
        "INSERT INTO MESAJPLAN (KONUTURU, KACGUNKALA, MESAJTIPI, DOSYAYIOLUSTURANAGONDER, "
        "DOSYAYITESCILEDENEGONDER, YONETICIYEGONDER, MUSTERIYEGONDER) VALUES "
        "(0, 30, 1, 1, 1, 1, 1), (0, 7, 1, 1, 1, 1, 1), (0, 0, 1, 1, 1, 1, 1), "
        "(0, -3, 1, 1, 1, 1, 1)"));
    const QDate bugun = QDate::currentDate();
    const int parti = 500;
    dm.transaction();
    for (int bas = 1; bas <= kayitSayisi; bas += parti) {
        QStringList dosyalar, geciciler;
        for (int i = bas; i < bas + parti && i <= kayitSayisi; ++i) {
            const QString tescil =
                bugun.addDays(-(i % 200)).toString(QStringLiteral("yyyy-MM-dd")) + " 00:00:00";
            const QString son =
                bugun.addDays(40 + i % 300).toString(QStringLiteral("yyyy-MM-dd")) + " 00:00:00";
            dosyalar << QStringLiteral("(%1, 2026, %1, 1, 2, '26340100IM%2', '%3', '5300', 0)")
                            .arg(i)
                            .arg(i, 6, 10, QLatin1Char('0'))
                            .arg(tescil);
            geciciler << QStringLiteral("(%1, %1, '%2', NULL, 0)").arg(i).arg(son);
        }
        dm.exec(QStringLiteral("INSERT INTO DOSYALAR (DOSYAID, DOSYAYIL, DOSYANO, ALICIADRESID, "
                               "GONDERICIADRESID, TESCILNO, TESCILTARIHI, REJIMKODU, "
                               "BEYANNAMEIPTAL) VALUES ") +
                dosyalar.join(QLatin1Char(',')));
        dm.exec(QStringLiteral("INSERT INTO GECICI (GECICIID, DOSYAID, SUREBITISTARIHI, "
                               "EKSUREBITISTARIHI, KAPATILDI) VALUES ") +
                geciciler.join(QLatin1Char(',')));
    }
    dm.commit();
}

// The child: one check on the given database, then one line of figures.
int kontrol(const DatabaseConfig& cfg) {
    TDM1 dm;
    if (!dm.connectTo(cfg)) return 1;
    QTemporaryDir calisma;
    SettingsRecord ayarlar;
    ayarlar.msj_ePostaAcik = true;
    ayarlar.msj_ePostaHesapAdi = QStringLiteral("bildirim@musavirlik.com.tr");
    RecordSettingsInput girdi(ayarlar);
    SystemClock saat;
    Console konsol(saat);
    PickupTransport tasiyici(calisma.filePath(QStringLiteral("outbox")));
    CheckParts n(dm, konsol, ayarlar, girdi, tasiyici, saat, calisma.path());
    const quint64 once = dm.statementCount();
    QElapsedTimer t;
    t.start();
    try {
        n.check.run();
    } catch (const DatabaseError& e) {
        yaz(errorLine(e.text()));
        return 1;
    }
    const qint64 sure = t.nsecsElapsed();
    std::printf("%lld %llu %ld\n", static_cast<long long>(sure),
                static_cast<unsigned long long>(dm.statementCount() - once), tepeBellekKB());
    return 0;
}

struct Cocuk {
    qint64 surec = -1, kontrol = 0;
    quint64 komut = 0;
    long bellekKB = 0;
};

Cocuk cocukCalistir(const DatabaseConfig& cfg) {
    QProcess p;
    QStringList arg{QStringLiteral("--kontrol"), cfg.driver};
    arg << (cfg.driver == QLatin1String("sqlite") ? cfg.path : cfg.database);
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), arg);
    p.waitForFinished(-1);
    Cocuk c;
    const QList<QByteArray> parca = p.readAllStandardOutput().trimmed().split(' ');
    if (p.exitCode() != 0 || parca.size() != 3) {
        yaz((QStringLiteral("  ") + errorLine(QStringLiteral("kontrol süreci: %1")))
                .arg(QString::fromLocal8Bit(p.readAllStandardError())));
        return c;
    }
    c.surec = t.nsecsElapsed();
    c.kontrol = parca[0].toLongLong();
    c.komut = parca[1].toULongLong();
    c.bellekKB = parca[2].toLong();
    return c;
}

void raporla(const QString& name, const Cocuk& c, qint64 taban, const QString& tabanAdi) {
    yaz(QStringLiteral(
            "  %1: kontrol süreci %2 (kontrolün kendisi %3), %4 komut, tepe bellek %5 MB")
            .arg(name, ms(c.surec), ms(c.kontrol))
            .arg(c.komut)
            .arg(c.bellekKB / 1024.0, 0, 'f', 1));
    yaz(QStringLiteral("  taban (%1): %2; oran süreç/taban %3x, kontrol/taban %4x")
            .arg(tabanAdi, ms(taban))
            .arg(double(c.surec) / taban, 0, 'f', 2)
            .arg(double(c.kontrol) / taban, 0, 'f', 2));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RegionalFormat::instance().configure(QStringLiteral("tr_TR"));
    const QStringList arg = app.arguments();
    if (arg.size() == 4 && arg.at(1) == QLatin1String("--kontrol")) {
        DatabaseConfig cfg;
        cfg.driver = arg.at(2);
        if (cfg.driver == QLatin1String("sqlite")) {
            cfg.path = arg.at(3);
        } else {
            cfg.server = qEnvironmentVariable("ZR_TEST_PGHOST");
            cfg.port = qEnvironmentVariableIntValue("ZR_TEST_PGPORT");
            cfg.user = qEnvironmentVariable("ZR_TEST_PGUSER");
            cfg.database = arg.at(3);
        }
        return kontrol(cfg);
    }
    const int record = arg.size() > 1 ? arg.at(1).toInt() : 100000;
    const QString surucu = arg.size() > 2 ? arg.at(2) : QStringLiteral("both");
    const QByteArray secim = (WatchedDeclaration::openRecordsQuery() + QLatin1Char(';')).toUtf8();
    bool tamam = true;

    if (surucu != QLatin1String("postgres")) {
        QTemporaryDir klasor;
        const DatabaseConfig cfg = sqliteDosyasi(klasor);
        {
            TDM1 dm;
            try {
                semaKur(dm, cfg);
                doldur(dm, record);
            } catch (const DatabaseError& e) {
                yaz(errorLine(e.text()));
                return 1;
            }
        }
        yaz(QStringLiteral("SQLite: %1 açık kayıt, hiçbiri vadeli değil").arg(record));
        const qint64 taban = programSuresi(QStringLiteral("sqlite3"), {cfg.path}, secim);
        const Cocuk c = cocukCalistir(cfg);
        tamam = c.surec > 0 && taban > 0;
        if (tamam) raporla(QStringLiteral("SQLite"), c, taban, QStringLiteral("sqlite3 kabuğu"));
    }
    if (surucu != QLatin1String("sqlite")) {
        if (!postgresVar()) {
            yaz(QStringLiteral("PostgreSQL: ZR_TEST_PGPORT yok, atlandı"));
            return tamam ? 0 : 1;
        }
        PostgresVeritabani pg;
        {
            TDM1 dm;
            try {
                semaKur(dm, pg.config());
                doldur(dm, record);
                dm.exec(QStringLiteral("ANALYZE"));
            } catch (const DatabaseError& e) {
                yaz(errorLine(e.text()));
                return 1;
            }
        }
        yaz(QStringLiteral("PostgreSQL: %1 açık kayıt, hiçbiri vadeli değil").arg(record));
        QStringList psql = pg.psqlArgumanlari();
        psql << QStringLiteral("-q") << QStringLiteral("-o") << QStringLiteral("/dev/null")
             << QStringLiteral("-c") << QString::fromUtf8(secim);
        const qint64 taban = programSuresi(QStringLiteral("psql"), psql);
        const Cocuk c = cocukCalistir(pg.config());
        const bool pgTamam = c.surec > 0 && taban > 0;
        if (pgTamam) raporla(QStringLiteral("PostgreSQL"), c, taban, QStringLiteral("psql"));
        tamam = tamam && pgTamam;
    }
    return tamam ? 0 : 1;
}
