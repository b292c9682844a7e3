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

QString postfixProgram(const QString& name) {
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty()) path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin")});
    return path;
}

quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

bool isListening(quint16 port) {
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
qint64 cpuTime(int who = RUSAGE_SELF) {
    rusage r{};
    getrusage(who, &r);
    return (qint64(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000 + r.ru_utime.tv_usec +
            r.ru_stime.tv_usec) *
           1000;
}

// Processor time of another process so far, from /proc (in clock ticks, 10 ms each here).
qint64 processCpuTime(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray row = f.readAll();
    const QList<QByteArray> fields = row.mid(row.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000000000 /
           sysconf(_SC_CLK_TCK);
}

// One drain of `count` queued mails; returns its wall time, or -1. cpu: the processor time
// the drain used.
qint64 drain(const DatabaseConfig& cfg, int count, quint16 port, quint64& statementCount, int& sent,
              qint64& cpu) {
    TDM1 dm;
    QTemporaryDir workDir;
    try {
        createSchema(dm, cfg);
        const QString insert = QStringLiteral(
            "INSERT INTO EPOSTAQUE (DOSYAID,KIMEGIDECEK,KONUTURU,MESAJTIPI,KONU,MESAJ) "
            "VALUES (?,?,1,1,?,?)");
        dm.transaction();
        for (int i = 0; i < count; ++i)
            dm.exec(insert, {i, QStringLiteral("alici%1@ornek.com.tr").arg(i),
                           QStringLiteral("Tescil bildirimi %1").arg(i),
                           QStringLiteral("Beyannameniz tescil edilmiştir.\r\nİyi çalışmalar.")});
        dm.commit();
        SettingsRecord settings;
        settings.msj_ePostaAcik = true;
        settings.msj_ePostaHesapAdi = QStringLiteral("bildirim@musavirlik.com.tr");
        settings.msj_ePostaSunucuAdi = QStringLiteral("127.0.0.1");
        settings.msj_ePostaSunucuPort = port;
        settings.msj_ePostaSaatlikMailAdet = 1000000;
        RecordSettingsInput inputs(settings);
        SystemClock timer;
        Console console(timer);
        int redLines = 0;
        QObject::connect(&console, &Console::lineAppended, [&redLines](const QString&, Renk colour) {
            if (colour == Renk::Red) ++redLines;
        });
        SmtpTransport transport{MailConfig()};
        CheckParts n(dm, console, settings, inputs, transport, timer, workDir.path());
        const quint64 once = dm.statementCount();
        QElapsedTimer t;
        const qint64 cpuBefore = cpuTime();
        t.start();
        n.queue.TescilKontrolEtMesajGonder();
        const qint64 elapsed = t.nsecsElapsed();
        cpu = cpuTime() - cpuBefore;
        statementCount = dm.statementCount() - once;
        sent = count -
                static_cast<int>(SqlValue::integer(
                    dm.readAll(QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")).first().value(0)));
        if (redLines > 0) printLine(QStringLiteral("  %1 kırmızı satır").arg(redLines));
        return elapsed;
    } catch (const std::exception& e) {
        printLine(QStringLiteral("  ") + errorLine(QString::fromUtf8(e.what())));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RegionalFormat::instance().configure(QStringLiteral("tr_TR"));
    const QStringList arg = app.arguments();
    const int count = arg.size() > 1 ? arg.at(1).toInt() : 1000;
    const QString driver = arg.size() > 2 ? arg.at(2) : QStringLiteral("both");
    const QString sink = postfixProgram(QStringLiteral("smtp-sink"));
    const QString source = postfixProgram(QStringLiteral("smtp-source"));
    if (sink.isEmpty() || source.isEmpty()) {
        printLine(QStringLiteral("smtp-sink / smtp-source yok: önce bench/setup.sh"));
        return 1;
    }
    const quint16 port = freePort();
    QProcess sinkProcess;
    sinkProcess.setStandardOutputFile(QProcess::nullDevice());
    // -a: no SASL offered, so the client sends without logging in, as smtp-source does. As
    // root the sink insists on a user to run as.
    QStringList sinkArg{QStringLiteral("-a")};
    if (geteuid() == 0) sinkArg << QStringLiteral("-u") << QStringLiteral("nobody");
    sinkArg << QStringLiteral("127.0.0.1:%1").arg(port) << QStringLiteral("100");
    sinkProcess.start(sink, sinkArg);
    if (!sinkProcess.waitForStarted() || !isListening(port)) {
        printLine(QStringLiteral("smtp-sink başlamadı"));
        return 1;
    }

    // Three rounds, each with the floor and the drains one after another, so that a moment of
    // load on the machine falls on both sides; the medians are compared.
    const int rounds = 3;
    auto median = [](QList<qint64> v) {
        std::sort(v.begin(), v.end());
        return v.isEmpty() ? qint64(-1) : v.at(v.size() / 2);
    };
    const bool sqlite = driver != QLatin1String("postgres");
    const bool postgres = driver != QLatin1String("sqlite");
    if (postgres && !postgresVar()) printLine(QStringLiteral("PostgreSQL: ZR_TEST_PGPORT yok, atlandı"));
    QList<qint64> baselines;
    QMap<QString, QList<qint64>> durations;
    QMap<QString, quint64> statementCounts;
    bool ok = true;
    // The processor time the sink used meanwhile, and the other side's own, beside every wall
    // time: on two cores the sending side and the sink share the machine.
    const qint64 sinkPid = sinkProcess.processId();
    auto measure = [&](const QString& name, const DatabaseConfig& cfg) {
        quint64 statementCount = 0;
        int sent = 0;
        qint64 cpu = 0;
        const qint64 sinkCpuBefore = processCpuTime(sinkPid);
        const qint64 elapsed = drain(cfg, count, port, statementCount, sent, cpu);
        const qint64 sinkCpu = processCpuTime(sinkPid) - sinkCpuBefore;
        if (elapsed < 0 || sent != count) {
            printLine(QStringLiteral("  %1: %2 mailden %3 tanesi gitti").arg(name).arg(count).arg(sent));
            ok = false;
            return;
        }
        durations[name].append(elapsed);
        statementCounts[name] = statementCount;
        printLine(QStringLiteral("  %1: %2, %3 komut; işlemci: bu süreç %4, smtp-sink %5")
                .arg(name, ms(elapsed))
                .arg(statementCount)
                .arg(ms(cpu), ms(sinkCpu)));
    };
    for (int kind = 1; kind <= rounds; ++kind) {
        printLine(QStringLiteral("%1. tur").arg(kind));
        const qint64 sourceCpuBefore = cpuTime(RUSAGE_CHILDREN);
        const qint64 sinkCpuBefore = processCpuTime(sinkPid);
        const qint64 baseline =
            programWallTime(source, {QStringLiteral("-m"), QString::number(count),
                                   QStringLiteral("-s"), QStringLiteral("1"), QStringLiteral("-f"),
                                   QStringLiteral("bildirim@musavirlik.com.tr"),
                                   QStringLiteral("-t"), QStringLiteral("alici@ornek.com.tr"),
                                   QStringLiteral("127.0.0.1:%1").arg(port)});
        if (baseline <= 0) {
            ok = false;
            break;
        }
        baselines.append(baseline);
        const qint64 sourceCpu = cpuTime(RUSAGE_CHILDREN) - sourceCpuBefore;
        printLine(QStringLiteral("  smtp-source -m %1 -s 1 (mail başına bir bağlantı): %2; işlemci: "
                           "smtp-source %3, smtp-sink %4")
                .arg(count)
                .arg(ms(baseline), ms(sourceCpu), ms(processCpuTime(sinkPid) - sinkCpuBefore)));
        if (sqlite) {
            QTemporaryDir folder;
            measure(QStringLiteral("SQLite"), sqliteFileConfig(folder));
        }
        if (postgres && postgresVar()) {
            PostgresDatabase pg;
            measure(QStringLiteral("PostgreSQL"), pg.config());
        }
    }
    const qint64 baseline = median(baselines);
    printLine(QStringLiteral("ortanca: smtp-source %1").arg(ms(baseline)));
    for (auto it = durations.cbegin(); it != durations.cend(); ++it) {
        const qint64 elapsed = median(it.value());
        printLine(QStringLiteral("%1: %2 mail, ortanca %3, %4 komut; oran %5x")
                .arg(it.key())
                .arg(count)
                .arg(ms(elapsed))
                .arg(statementCounts.value(it.key()))
                .arg(double(elapsed) / baseline, 0, 'f', 2));
    }
    sinkProcess.terminate();
    sinkProcess.waitForFinished();
    return ok ? 0 : 1;
}
