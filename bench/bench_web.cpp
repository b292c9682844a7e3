// The web console under its office's load while the program checks: CLIENTS browsers each
// polling /api/durum (with a session cookie) and /metrics (with the metrics token) once every
// POLL_MS, while the service's cycle runs the whole check over RECORDS open records of which
// none is due (the scan benchmark's data). The clients are a process of their own, one thread
// and one keep-alive connection each. Prints the answers' p50/p99 latency during the checks,
// the check's time with the clients against the same check without them (rounds alternate, the
// medians are compared), and the memory the idle console adds to the program (VmRSS).
//
// Each round runs CHECKS checks back to back without the clients, then as many with them.
//
//   bench_web [RECORDS=100000] [CLIENTS=50] [POLL_MS=1000] [ROUNDS=3] [CHECKS=10]
//             [sqlite|postgres]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "app/CheckCycle.h"
#include "app/ProgramFeed.h"
#include "console/Console.h"
#include "helpers/Clock.h"
#include "helpers/RegionalFormat.h"
#include "mail/PickupTransport.h"
#include "mail/RecordSettingsInput.h"
#include "rules/CheckParts.h"
#include "web/PasswordHash.h"
#include "web/ProgramState.h"
#include "web/UserFile.h"
#include "web/WebConsole.h"

using namespace bench;

namespace {

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// CLOCK_MONOTONIC is one clock for the whole machine, so start times stamped in the clients'
// process can be compared with check spans measured in the main process.
qint64 monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The VmRSS value is in kB; "VmRSS:   123456 kB" gives 123456. An unreadable file or a missing
// line gives 0.
long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// One keep-alive HTTP/1.1 connection to the loopback server, opened again when the server
// closes it.
class HttpConnection {
public:
    explicit HttpConnection(quint16 port) : port_(port) {}
    ~HttpConnection() { close(); }

    struct Answer {
        int status = 0;
        std::string headers;
        std::string body;
    };

    // One request; status 0 when no answer came.
    Answer request(const std::string& method, const std::string& path,
                   const std::string& extraHeaders, const std::string& body = std::string()) {
        // On a kept-alive connection the server may have closed its side. The first failing send
        // or read then closes the socket, and the second attempt reconnects. If that also fails,
        // or connecting fails, an Answer with status 0 comes back.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (fd_ < 0 && !open()) return {};
            std::string text =
                method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders;
            // The content headers are added only when there is a body; the blank line below ends
            // the header block.
            if (!body.empty())
                text += "Content-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n";
            text += "\r\n" + body;
            if (!sendAll(text)) {
                close();
                continue;
            }
            Answer answer;
            if (readAnswer(answer)) return answer;
            close();
        }
        return {};
    }

private:
    bool open() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return false;
        int one = 1;
        // TCP_NODELAY sends each small request at once instead of holding it back to merge with
        // later data.
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port_);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close();
            return false;
        }
        // Bytes left from an earlier connection must not be read as part of this connection's
        // answers.
        buffer_.clear();
        return true;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool sendAll(const std::string& text) {
        size_t sent = 0;
        while (sent < text.size()) {
            // MSG_NOSIGNAL makes a send on a connection closed by the server fail with an error
            // instead of raising SIGPIPE.
            const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }
    // One recv per call; both a closed peer (0) and an error count as failure.
    bool fill() {
        char chunk[16384];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, size_t(n));
        return true;
    }
    // The header block is read up to the blank line, and the status is parsed from offset 9:
    // "HTTP/1.1 200 OK" gives 200. Content-Length is found in a lowercased copy, skipping the 15
    // characters of "content-length:", and a missing header means an empty body. Bytes after the
    // body stay in buffer_ for the next answer.
    bool readAnswer(Answer& answer) {
        size_t end;
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return false;
        answer.headers = buffer_.substr(0, end);
        buffer_.erase(0, end + 4);
        if (answer.headers.size() > 12) answer.status = std::atoi(answer.headers.c_str() + 9);
        std::string lower = answer.headers;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        const size_t length = lower.find("content-length:");
        const size_t size =
            length == std::string::npos ? 0 : size_t(std::atol(lower.c_str() + length + 15));
        while (buffer_.size() < size)
            if (!fill()) return false;
        answer.body = buffer_.substr(0, size);
        buffer_.erase(0, size);
        // When the server announces it will close, the socket is closed now so the next request
        // reconnects.
        if (lower.find("connection: close") != std::string::npos) close();
        return true;
    }

    quint16 port_;
    int fd_ = -1;
    // This holds the bytes received but not yet consumed by an answer.
    std::string buffer_;
};

// The clients' process: CLIENTS threads polling until standard input closes, then one line
// per answer: "start_ns latency_ns status path".
int runClients(quint16 port, int clients, int pollMs, const std::string& cookie,
               const std::string& token) {
    std::atomic<bool> stop{false};
    std::mutex outputMutex;
    std::vector<std::string> lines;
    std::atomic<int> connected{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            HttpConnection connection(port);
            std::vector<std::string> mine;
            const std::string session = "Cookie: zr_oturum=" + cookie + "\r\n";
            const std::string bearer = "Authorization: Bearer " + token + "\r\n";
            // The first poll of each client falls anywhere in the interval, as browsers opened
            // at different moments do.
            const qint64 offset = qint64(pollMs) * 1000000 * i / std::max(1, clients);
            // This first request opens the connection before timing starts. Its answer is neither
            // checked nor recorded, and the client counts as connected either way.
            connection.request("GET", "/saglik", "");
            ++connected;
            qint64 next = monotonicNs() + offset;
            while (!stop) {
                const qint64 now = monotonicNs();
                // Each sleep lasts at most 20 ms, so a stop is noticed soon even with long
                // intervals.
                if (now < next) {
                    std::this_thread::sleep_for(
                        std::chrono::nanoseconds(std::min<qint64>(next - now, 20000000)));
                    continue;
                }
                // next moves by whole intervals from the schedule, not from now, so a late poll
                // does not shift later ones. If a poll takes longer than the interval, the next
                // one starts at once.
                next += qint64(pollMs) * 1000000;
                // Both pages are asked for in turn on the same connection, each timed on its own.
                for (const auto& [path, header] :
                     {std::pair<std::string, std::string>{"/api/durum", session},
                      std::pair<std::string, std::string>{"/metrics", bearer}}) {
                    const qint64 start = monotonicNs();
                    const HttpConnection::Answer answer = connection.request("GET", path, header);
                    // Each line has four fields, "start_ns latency_ns status path"; a status of 0
                    // means no answer came.
                    mine.push_back(std::to_string(start) + " " +
                                   std::to_string(monotonicNs() - start) + " " +
                                   std::to_string(answer.status) + " " + path);
                }
            }
            std::lock_guard<std::mutex> lock(outputMutex);
            lines.insert(lines.end(), mine.begin(), mine.end());
        });
    }
    while (connected < clients) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("hazır\n");
    std::fflush(stdout);
    std::string ignored;
    // Input is read and thrown away until end of file, which the parent causes by closing its
    // write channel.
    while (std::getline(std::cin, ignored)) {
    }
    stop = true;
    for (std::thread& t : threads) t.join();
    // Lines are printed only after every thread has joined, so the output is not interleaved.
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return 0;
}

struct Sample {
    qint64 start = 0;
    qint64 latency = 0;
    int status = 0;
};

qint64 percentile(std::vector<qint64> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// With an even count this picks the upper middle value: 10 values give index 5.
qint64 median(std::vector<qint64> values) {
    return percentile(std::move(values), 0.5);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RegionalFormat::instance().configure(QStringLiteral("tr_TR"));
    const QStringList arg = app.arguments();
    // Only exactly seven arguments starting with the clients flag run the clients' process.
    if (arg.size() == 7 && arg.at(1) == QLatin1String("--istemciler"))
        return runClients(quint16(arg.at(2).toUInt()), arg.at(3).toInt(), arg.at(4).toInt(),
                          arg.at(5).toStdString(), arg.at(6).toStdString());
    const int records = arg.size() > 1 ? arg.at(1).toInt() : 100000;
    const int clients = arg.size() > 2 ? arg.at(2).toInt() : 50;
    const int pollMs = arg.size() > 3 ? arg.at(3).toInt() : 1000;
    const int rounds = arg.size() > 4 ? arg.at(4).toInt() : 3;
    const int checks = arg.size() > 5 ? arg.at(5).toInt() : 10;
    const QString driver = arg.size() > 6 ? arg.at(6) : QStringLiteral("sqlite");

    // The folder holds the SQLite file, the configuration and users files, and the outbox,
    // whichever driver is chosen.
    QTemporaryDir folder;
    std::unique_ptr<PostgresDatabase> pg;
    DatabaseConfig cfg;
    if (driver == QLatin1String("postgres")) {
        if (!postgresVar()) {
            printLine(QStringLiteral("PostgreSQL: ZR_TEST_PGPORT yok"));
            return 1;
        }
        pg = std::make_unique<PostgresDatabase>();
        cfg = pg->config();
    } else {
        cfg = sqliteFileConfig(folder);
    }
    {
        TDM1 dm;
        try {
            createSchema(dm, cfg);
            fillOpenRecords(dm, records);
            // For PostgreSQL, ANALYZE gives the planner statistics for the newly filled tables.
            if (pg) dm.exec(QStringLiteral("ANALYZE"));
        } catch (const DatabaseError& e) {
            printLine(errorLine(e.text()));
            return 1;
        }
    }
    printLine(
        QStringLiteral("%1: %2 açık kayıt, hiçbiri vadeli değil; %3 istemci, her biri %4 ms'de "
                       "bir /api/durum ve /metrics")
            .arg(driver)
            .arg(records)
            .arg(clients)
            .arg(pollMs));

    // The service's parts: the check, its cycle, and the state the pages read.
    TDM1 dm;
    if (!dm.connectTo(cfg)) {
        printLine(dm.connectFailedLineWithReason());
        return 1;
    }
    SettingsRecord settings;
    settings.msj_ePostaAcik = true;
    settings.msj_ePostaHesapAdi = QStringLiteral("bildirim@musavirlik.com.tr");
    RecordSettingsInput inputs(settings);
    SystemClock clock;
    Console console(clock);
    PickupTransport transport(folder.filePath(QStringLiteral("outbox")));
    CheckParts parts(dm, console, settings, inputs, transport, clock, folder.path());
    // The cycle's check runs parts.check, and the feed, set as the parts' observer, passes the
    // progress on to the state the pages read.
    CheckCycle cycle(
        dm, console, settings, [&] { parts.check.run(); }, CheckCycle::Mode::Service);
    ProgramState state(QStringLiteral("hizmet"), Console::kMaxLines);
    ProgramFeed feed(state, console, cycle, clock);
    parts.setObserver(&feed);
    CycleControl control(
        cycle, [&](bool on) { cycle.setSwitchedOn(on); }, [](const SettingsRecord&) {});
    cycle.SayaciYenidenBaslat();
    // Wall time; the processor time of the check's thread goes to cpu, which moves less while
    // other work shares the machine.
    std::vector<qint64>* cpu = nullptr;
    auto timedCheck = [&] {
        QElapsedTimer t;
        const qint64 cpuStart = threadCpuNs();
        t.start();
        cycle.checkNow();
        const qint64 wall = t.nsecsElapsed();
        if (cpu) cpu->push_back(threadCpuNs() - cpuStart);
        return wall;
    };
    // The warm-up check's wall time is also thrown away.
    timedCheck();  // the caches warm

    // The console: a user to log in with, and the metrics token.
    const QByteArray password = "bench-parola-123";
    const QByteArray token = "bench-metrics-token";
    AppConfig config;
    config.file = folder.filePath(QStringLiteral("zorirederer.ini"));
    config.database = cfg;
    // Port 0 lets the system choose a free port, which web.port() reports afterwards.
    config.web.listen = QStringLiteral("127.0.0.1:0");
    config.web.usersFile = folder.filePath(QStringLiteral("zorirederer.users"));
    config.web.metricsToken = QString::fromLatin1(token);
    // The viewer user must be in the users file before the console starts so the login below
    // succeeds.
    UserFile(config.web.usersFile)
        .put(WebUser{QStringLiteral("bench"), WebRole::Viewer, PasswordHash::make(password)});

    QCoreApplication::processEvents();
    // Memory is read before the console exists, after pending events have been processed, and is
    // the baseline for the added memory printed below.
    const long before = residentKb();
    WebConsole web(config, state, control, console, clock);
    try {
        web.start();
    } catch (const AppError& e) {
        printLine(e.consoleLine());
        return 1;
    }
    QThread::msleep(500);
    const long started = residentKb();
    std::string cookie;
    {
        HttpConnection connection(web.port());
        // The cookie value runs from after the 10 characters of "zr_oturum=" to the first ';' or
        // CR. "zr_oturum=abc; Path=/" gives "abc". A failed login or a missing cookie ends the
        // program.
        const HttpConnection::Answer login = connection.request(
            "POST", "/api/giris", "",
            "{\"user\":\"bench\",\"password\":\"" + password.toStdString() + "\"}");
        const size_t at = login.headers.find("zr_oturum=");
        if (login.status != 200 || at == std::string::npos) {
            printLine(QStringLiteral("Giriş yapılamadı: %1").arg(login.status));
            return 1;
        }
        cookie = login.headers.substr(at + 10, login.headers.find_first_of(";\r", at) - at - 10);
        const HttpConnection::Answer durum =
            connection.request("GET", "/api/durum", "Cookie: zr_oturum=" + cookie + "\r\n");
        const HttpConnection::Answer metrics = connection.request(
            "GET", "/metrics", "Authorization: Bearer " + token.toStdString() + "\r\n");
        // Both pages must answer 200 once before any load is started.
        if (durum.status != 200 || metrics.status != 200) {
            printLine(
                QStringLiteral("/api/durum %1, /metrics %2").arg(durum.status).arg(metrics.status));
            return 1;
        }
    }
    QThread::msleep(500);
    const long idle = residentKb();
    printLine(QStringLiteral("  bellek (VmRSS): konsolsuz %1 MB, konsol açılınca %2 MB (+%3 MB), "
                             "ilk isteklerden sonra boşta %4 MB (+%5 MB)")
                  .arg(before / 1024.0, 0, 'f', 1)
                  .arg(started / 1024.0, 0, 'f', 1)
                  .arg((started - before) / 1024.0, 0, 'f', 1)
                  .arg(idle / 1024.0, 0, 'f', 1)
                  .arg((idle - before) / 1024.0, 0, 'f', 1));

    // alone and loaded collect wall times of checks without and with clients. during collects
    // latencies of answers that started inside a check, and all collects every latency.
    std::vector<qint64> alone, loaded, during, all, aloneCpu, loadedCpu;
    int failures = 0;
    qint64 answers = 0;
    for (int round = 1; round <= rounds; ++round) {
        std::vector<qint64> quietRound, busyRound;
        // cpu is switched to loadedCpu only after the quiet checks are done, so each check's
        // processor time lands in the matching list.
        cpu = &aloneCpu;
        for (int i = 0; i < checks; ++i) quietRound.push_back(timedCheck());
        cpu = &loadedCpu;
        alone.insert(alone.end(), quietRound.begin(), quietRound.end());

        QProcess clientsProcess;
        clientsProcess.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--istemciler"), QString::number(web.port()), QString::number(clients),
             QString::number(pollMs), QString::fromStdString(cookie), QString::fromLatin1(token)});
        // This waits up to 60 s for the clients' ready line. readLine consumes it so the output
        // read later holds only sample lines.
        if (!clientsProcess.waitForReadyRead(60000)) {
            printLine(QStringLiteral("İstemciler başlamadı"));
            return 1;
        }
        clientsProcess.readLine();
        // The pause lets the clients begin their staggered polling before checks are timed; with
        // the default 1000 ms interval every start offset has passed by then.
        QThread::msleep(1500);
        std::vector<std::pair<qint64, qint64>> spans;
        for (int i = 0; i < checks; ++i) {
            const qint64 checkStart = monotonicNs();
            busyRound.push_back(timedCheck());
            // Spans use the same monotonic clock as the clients' start times.
            spans.emplace_back(checkStart, monotonicNs());
        }
        loaded.insert(loaded.end(), busyRound.begin(), busyRound.end());
        QThread::msleep(1000);
        // Closing the clients' standard input stops them; then up to 120 s is allowed for them to
        // print their samples and exit.
        clientsProcess.closeWriteChannel();
        clientsProcess.waitForFinished(120000);
        const QList<QByteArray> lines = clientsProcess.readAllStandardOutput().split('\n');
        int duringCount = 0;
        for (const QByteArray& line : lines) {
            const QList<QByteArray> f = line.split(' ');
            // Lines without four fields, such as the empty one after the last newline, are
            // skipped.
            if (f.size() != 4) continue;
            Sample s{f[0].toLongLong(), f[1].toLongLong(), f[2].toInt()};
            ++answers;
            // Any status other than 200, including 0 for no answer, counts as a failure and makes
            // the exit code 1.
            if (s.status != 200) ++failures;
            all.push_back(s.latency);
            // An answer counts as "during" when its start lies inside any check span; break keeps
            // it from being counted twice.
            for (const auto& [from, to] : spans)
                if (s.start >= from && s.start <= to) {
                    during.push_back(s.latency);
                    ++duringCount;
                    break;
                }
        }
        // Per-round medians compare the quiet and busy checks of that round alone.
        const qint64 quiet = median(quietRound);
        const qint64 busy = median(busyRound);
        printLine(QStringLiteral("  tur %1: %2 kontrolün medyanı istemcisiz %3, istemcilerle %4 "
                                 "(%5x); kontroller sırasında %6 yanıt")
                      .arg(round)
                      .arg(checks)
                      .arg(ms(quiet), ms(busy))
                      .arg(double(busy) / double(quiet), 0, 'f', 2)
                      .arg(duringCount));
    }
    // The overall medians pool every round's checks, so rounds of alternating conditions even out
    // slow drifts of the machine.
    const qint64 aloneMedian = median(alone);
    const qint64 loadedMedian = median(loaded);
    printLine(QStringLiteral("  kontrol (medyan): istemcisiz %1, istemcilerle %2 = %3x; işlemci "
                             "zamanı istemcisiz %4, istemcilerle %5 = %6x")
                  .arg(ms(aloneMedian), ms(loadedMedian))
                  .arg(double(loadedMedian) / double(aloneMedian), 0, 'f', 2)
                  .arg(ms(median(aloneCpu)), ms(median(loadedCpu)))
                  .arg(double(median(loadedCpu)) / double(median(aloneCpu)), 0, 'f', 2));
    printLine(
        QStringLiteral("  yanıt süresi kontrol sırasında: p50 %1, p99 %2, en uzun %3 (%4 yanıt)")
            .arg(ms(percentile(during, 0.5)), ms(percentile(during, 0.99)),
                 ms(percentile(during, 1.0)))
            .arg(during.size()));
    printLine(
        QStringLiteral("  yanıt süresi bütün turlarda: p50 %1, p99 %2 (%3 yanıt, %4 tanesi 200 "
                       "değil)")
            .arg(ms(percentile(all, 0.5)), ms(percentile(all, 0.99)))
            .arg(answers)
            .arg(failures));
    web.stop();
    return failures == 0 ? 0 : 1;
}
