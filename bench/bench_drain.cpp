// Drains many queued mails into Postfix's smtp-sink on loopback, against smtp-source sending the
// same number of mails, one connection each, into the same sink; three rounds, medians compared.
// Needs smtp-sink and smtp-source (bench/setup.sh installs postfix for them).
//
//   bench_drain [MAILS=1000] [sqlite|postgres|both]
//
// postgres (or both) needs the test server's variables, as scripts/pg-test-server.sh sets them.
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

#include "BenchSupport.h"
#include "console/Console.h"
#include "data/SqlValue.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "mail/RecordSettingsInput.h"
#include "mail/SmtpTransport.h"
#include "rules/CheckParts.h"

using namespace bench;

namespace {

QString postfixProgrami(const QString& name) {
    QString yol = QStandardPaths::findExecutable(name);
    if (yol.isEmpty()) yol = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin")});
    return yol;
}

quint16 bosPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

bool dinliyor(quint16 port) {
    for (int i = 0; i < 100; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(100)) return true;
        QThread::msleep(50);
    }
    return false;
}

// Processor time (user and system) so far: of this process, all threads (RUSAGE_SELF), or of
// its children that have ended (RUSAGE_CHILDREN).
qint64 islemciSuresi(int kim = RUSAGE_SELF) {
    rusage r{};
    getrusage(kim, &r);
    return (qint64(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000 + r.ru_utime.tv_usec +
            r.ru_stime.tv_usec) *
           1000;
}

// Processor time of another process so far, from /proc (in clock ticks, 10 ms each here).
qint64 surecinIslemciSuresi(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray row = f.readAll();
    const QList<QByteArray> alanlar = row.mid(row.lastIndexOf(')') + 2).split(' ');
    if (alanlar.size() < 13) return 0;
    return (alanlar.at(11).toLongLong() + alanlar.at(12).toLongLong()) * 1000000000 /
           sysconf(_SC_CLK_TCK);
}

// One drain of `adet` queued mails; returns its wall time, or -1. islemci: the processor time
// the drain used.
qint64 bosalt(const DatabaseConfig& cfg, int adet, quint16 port, quint64& komut, int& giden,
              qint64& islemci) {
    TDM1 dm;
    QTemporaryDir calisma;
    try {
        semaKur(dm, cfg);
        const QString ekle = QStringLiteral(
            "INSERT INTO EPOSTAQUE (DOSYAID,KIMEGIDECEK,KONUTURU,MESAJTIPI,KONU,MESAJ) "
            "VALUES (?,?,1,1,?,?)");
        dm.transaction();
        for (int i = 0; i < adet; ++i)
            dm.exec(ekle, {i, QStringLiteral("alici%1@ornek.com.tr").arg(i),
                           QStringLiteral("Tescil bildirimi %1").arg(i),
                           QStringLiteral("Beyannameniz tescil edilmiştir.\r\nİyi çalışmalar.")});
        dm.commit();
        SettingsRecord ayarlar;
        ayarlar.msj_ePostaAcik = true;
        ayarlar.msj_ePostaHesapAdi = QStringLiteral("bildirim@musavirlik.com.tr");
        ayarlar.msj_ePostaSunucuAdi = QStringLiteral("127.0.0.1");
        ayarlar.msj_ePostaSunucuPort = port;
        ayarlar.msj_ePostaSaatlikMailAdet = 1000000;
        RecordSettingsInput girdi(ayarlar);
        SystemClock saat;
        Console konsol(saat);
        int kirmizi = 0;
        QObject::connect(&konsol, &Console::lineAppended, [&kirmizi](const QString&, Renk colour) {
            if (colour == Renk::Red) ++kirmizi;
        });
        SmtpTransport tasiyici{MailConfig()};
        CheckParts n(dm, konsol, ayarlar, girdi, tasiyici, saat, calisma.path());
        const quint64 once = dm.statementCount();
        QElapsedTimer t;
        const qint64 islemciOnce = islemciSuresi();
        t.start();
        n.queue.TescilKontrolEtMesajGonder();
        const qint64 sure = t.nsecsElapsed();
        islemci = islemciSuresi() - islemciOnce;
        komut = dm.statementCount() - once;
        giden = adet -
                static_cast<int>(SqlValue::integer(
                    dm.readAll(QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")).first().value(0)));
        if (kirmizi > 0) yaz(QStringLiteral("  %1 kırmızı satır").arg(kirmizi));
        return sure;
    } catch (const std::exception& e) {
        yaz(QStringLiteral("  ") + errorLine(QString::fromUtf8(e.what())));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RegionalFormat::instance().configure(QStringLiteral("tr_TR"));
    const QStringList arg = app.arguments();
    const int adet = arg.size() > 1 ? arg.at(1).toInt() : 1000;
    const QString surucu = arg.size() > 2 ? arg.at(2) : QStringLiteral("both");
    const QString sink = postfixProgrami(QStringLiteral("smtp-sink"));
    const QString source = postfixProgrami(QStringLiteral("smtp-source"));
    if (sink.isEmpty() || source.isEmpty()) {
        yaz(QStringLiteral("smtp-sink / smtp-source yok: önce bench/setup.sh"));
        return 1;
    }
    const quint16 port = bosPort();
    QProcess havuz;
    havuz.setStandardOutputFile(QProcess::nullDevice());
    // -a: no SASL offered, so the client sends without logging in, as smtp-source does. As
    // root the sink insists on a user to run as.
    QStringList sinkArg{QStringLiteral("-a")};
    if (geteuid() == 0) sinkArg << QStringLiteral("-u") << QStringLiteral("nobody");
    sinkArg << QStringLiteral("127.0.0.1:%1").arg(port) << QStringLiteral("100");
    havuz.start(sink, sinkArg);
    if (!havuz.waitForStarted() || !dinliyor(port)) {
        yaz(QStringLiteral("smtp-sink başlamadı"));
        return 1;
    }

    // Three rounds, each with the floor and the drains one after another, so that a moment of
    // load on the machine falls on both sides; the medians are compared.
    const int turSayisi = 3;
    auto ortanca = [](QList<qint64> v) {
        std::sort(v.begin(), v.end());
        return v.isEmpty() ? qint64(-1) : v.at(v.size() / 2);
    };
    const bool sqlite = surucu != QLatin1String("postgres");
    const bool postgres = surucu != QLatin1String("sqlite");
    if (postgres && !postgresVar()) yaz(QStringLiteral("PostgreSQL: ZR_TEST_PGPORT yok, atlandı"));
    QList<qint64> tabanlar;
    QMap<QString, QList<qint64>> sureler;
    QMap<QString, quint64> komutlar;
    bool tamam = true;
    // The processor time the sink used meanwhile, and the other side's own, beside every wall
    // time: on two cores the sending side and the sink share the machine.
    const qint64 havuzPid = havuz.processId();
    auto olc = [&](const QString& name, const DatabaseConfig& cfg) {
        quint64 komut = 0;
        int giden = 0;
        qint64 islemci = 0;
        const qint64 havuzOnce = surecinIslemciSuresi(havuzPid);
        const qint64 sure = bosalt(cfg, adet, port, komut, giden, islemci);
        const qint64 havuzIslemci = surecinIslemciSuresi(havuzPid) - havuzOnce;
        if (sure < 0 || giden != adet) {
            yaz(QStringLiteral("  %1: %2 mailden %3 tanesi gitti").arg(name).arg(adet).arg(giden));
            tamam = false;
            return;
        }
        sureler[name].append(sure);
        komutlar[name] = komut;
        yaz(QStringLiteral("  %1: %2, %3 komut; işlemci: bu süreç %4, smtp-sink %5")
                .arg(name, ms(sure))
                .arg(komut)
                .arg(ms(islemci), ms(havuzIslemci)));
    };
    for (int kind = 1; kind <= turSayisi; ++kind) {
        yaz(QStringLiteral("%1. tur").arg(kind));
        const qint64 kaynakOnce = islemciSuresi(RUSAGE_CHILDREN);
        const qint64 havuzOnce = surecinIslemciSuresi(havuzPid);
        const qint64 taban =
            programSuresi(source, {QStringLiteral("-m"), QString::number(adet),
                                   QStringLiteral("-s"), QStringLiteral("1"), QStringLiteral("-f"),
                                   QStringLiteral("bildirim@musavirlik.com.tr"),
                                   QStringLiteral("-t"), QStringLiteral("alici@ornek.com.tr"),
                                   QStringLiteral("127.0.0.1:%1").arg(port)});
        if (taban <= 0) {
            tamam = false;
            break;
        }
        tabanlar.append(taban);
        const qint64 kaynakIslemci = islemciSuresi(RUSAGE_CHILDREN) - kaynakOnce;
        yaz(QStringLiteral("  smtp-source -m %1 -s 1 (mail başına bir bağlantı): %2; işlemci: "
                           "smtp-source %3, smtp-sink %4")
                .arg(adet)
                .arg(ms(taban), ms(kaynakIslemci), ms(surecinIslemciSuresi(havuzPid) - havuzOnce)));
        if (sqlite) {
            QTemporaryDir klasor;
            olc(QStringLiteral("SQLite"), sqliteDosyasi(klasor));
        }
        if (postgres && postgresVar()) {
            PostgresVeritabani pg;
            olc(QStringLiteral("PostgreSQL"), pg.config());
        }
    }
    const qint64 taban = ortanca(tabanlar);
    yaz(QStringLiteral("ortanca: smtp-source %1").arg(ms(taban)));
    for (auto it = sureler.cbegin(); it != sureler.cend(); ++it) {
        const qint64 sure = ortanca(it.value());
        yaz(QStringLiteral("%1: %2 mail, ortanca %3, %4 komut; oran %5x")
                .arg(it.key())
                .arg(adet)
                .arg(ms(sure))
                .arg(komutlar.value(it.key()))
                .arg(double(sure) / taban, 0, 'f', 2));
    }
    havuz.terminate();
    havuz.waitForFinished();
    return tamam ? 0 : 1;
}
