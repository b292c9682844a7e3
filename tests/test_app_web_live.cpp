// The serving program as the web console sees it: the state the pages read (kept from a real
// console and a real check cycle, written and read on different threads), and the handlers of
// the program's own data (state, console, switch, check now, health, metrics), called with the
// request a logged-in browser makes.
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include "app/CheckCycle.h"
#include "app/OnOffSwitch.h"
#include "app/ProgramFeed.h"
#include "app/TfrmMain.h"
#include "app/WebSide.h"
#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseError.h"
#include "helpers/Clock.h"
#include "mail/PickupTransport.h"
#include "mail/RecordSettingsInput.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "mail/SmtpTransport.h"
#include "rules/CheckParts.h"
#include "support/SmtpPeer.h"
#include "support/TestDatabase.h"
#include "web/ProgramState.h"
#include "web/TestMailRunner.h"
#include "web/api/Api.h"

namespace {

// The context's test-mail runner, made for the whole test program: the handlers tested here
// never send the test mail.
struct TestMailSide {
    // Members are built in the order they are declared. The console needs the clock, and the
    // runner needs the config, the console and the clock, so these four lines must stay in this
    // order.
    AppConfig config;
    SystemClock clock;
    Console console{clock};
    TestMailRunner runner{config, console, clock};
};
// Created in initTestCase and reset in cleanupTestCase. noTestMail dereferences it, so a
// WebContext can only be built while the test slots run.
std::unique_ptr<TestMailSide> testMailSide;

// Every context built in this program shares this one runner. The handlers called here only need
// it to exist.
TestMailRunner& noTestMail() {
    return testMailSide->runner;
}

WebRequest browserRequest(const QByteArray& method, const QString& path,
                          const QByteArray& body = QByteArray()) {
    WebRequest request;
    request.method = method;
    const qsizetype question = path.indexOf(QLatin1Char('?'));
    // QString::left with a negative count returns the whole string, so a path without '?' is kept
    // as it is. For "/api/konsol?sonra=6" the '?' is at index 11, which gives the path
    // "/api/konsol" and the query "sonra=6".
    request.path = path.left(question);
    if (question >= 0) request.query = QUrlQuery(path.mid(question + 1));
    request.body = body;
    request.peer = QHostAddress(QStringLiteral("192.168.1.20"));
    request.user = QStringLiteral("ayse");
    request.role = WebRole::Manager;
    return request;
}

// A body that is not a JSON object gives an empty object. Lookups on it then return undefined
// values, and the comparison that uses them fails.
QJsonObject jsonOf(const WebResponse& response) {
    return QJsonDocument::fromJson(response.body).object();
}

// The exposition text read back by a reader of its own: every sample by its name and labels
// ("name{a=\"x\",b=\"y\"}" with the values unescaped), and the families' HELP and TYPE lines.
struct ParsedMetrics {
    // Keyed by the family name alone, or by name{labels} with the labels in the order the text
    // gave them and their values already unescaped. A repeated key is reported, and the later
    // value replaces the earlier one.
    QHash<QString, double> samples;
    // Family name to the fourth word of its TYPE line, such as "counter" or "gauge".
    QHash<QString, QString> types;
    // Every format problem found while reading. The tests that read metrics require this list to
    // be empty.
    QStringList errors;

    // A missing sample reads as -1. A comparison against 0.0 or 1.0 then fails instead of passing
    // on a default zero.
    double value(const QString& key) const { return samples.value(key, -1); }
    bool has(const QString& key) const { return samples.contains(key); }

    static QString unescape(const QString& text, bool* ok) {
        QString out;
        *ok = true;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != QLatin1Char('\\')) {
                out += text[i];
                continue;
            }
            // A lone backslash as the last character has nothing to escape. It is an error, and
            // reading stops.
            if (++i >= text.size()) {
                *ok = false;
                break;
            }
            if (text[i] == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (text[i] == QLatin1Char('\\') || text[i] == QLatin1Char('"'))
                out += text[i];
            else
                *ok = false;
        }
        return out;
    }

    // Reads the text line by line and keeps the exposition rules as it goes. HELP must come before
    // TYPE for a family. Each sample needs a known TYPE and a name with the program's prefix. A
    // family's samples must stand together. Labels must be read to the end, values must be
    // numbers, and no sample may appear twice.
    static ParsedMetrics parse(const QByteArray& body) {
        ParsedMetrics m;
        QSet<QString> helped;
        // A name is added here once a different name follows it. Meeting that name again later
        // means its family was split.
        QSet<QString> finished;  // families whose samples have ended
        QString current;
        const QStringList lines = QString::fromUtf8(body).split(QLatin1Char('\n'));
        // Splitting a body that ends in '\n' leaves one empty last piece, which the loop skips. A
        // body without the final break is reported but still read.
        if (!body.endsWith('\n')) m.errors << QStringLiteral("no line break at the end");
        static const QRegularExpression sampleLine(
            QStringLiteral("^([a-zA-Z_:][a-zA-Z0-9_:]*)(\\{(.*)\\})? (\\S+)$"));
        static const QRegularExpression labelPair(
            QStringLiteral("([a-zA-Z_][a-zA-Z0-9_]*)=\"((?:[^\"\\\\]|\\\\.)*)\""));
        for (const QString& line : lines) {
            if (line.isEmpty()) continue;
            if (line.startsWith(QLatin1String("# HELP "))) {
                // For a line "# HELP name text", the third space-separated word is the family
                // name.
                helped.insert(line.section(QLatin1Char(' '), 2, 2));
                continue;
            }
            if (line.startsWith(QLatin1String("# TYPE "))) {
                const QString name = line.section(QLatin1Char(' '), 2, 2);
                if (!helped.contains(name)) m.errors << QStringLiteral("TYPE before HELP: ") + name;
                // The TYPE word is recorded even when the HELP line was missing, so later samples
                // are not reported twice for it.
                m.types.insert(name, line.section(QLatin1Char(' '), 3, 3));
                continue;
            }
            const QRegularExpressionMatch match = sampleLine.match(line);
            if (!match.hasMatch()) {
                m.errors << QStringLiteral("unreadable line: ") + line;
                continue;
            }
            const QString name = match.captured(1);
            // Samples only; HELP and TYPE lines were already handled by the branches above.
            if (!name.startsWith(QLatin1String("zorirederer_")))
                m.errors << QStringLiteral("foreign name: ") + name;
            if (!m.types.contains(name)) m.errors << QStringLiteral("no TYPE for ") + name;
            // Family order check. With the samples a{x}, b and then a{y}, reading b marks a as
            // finished, so a{y} is reported as a split family.
            if (name != current) {
                if (finished.contains(name)) m.errors << QStringLiteral("family split: ") + name;
                if (!current.isEmpty()) finished.insert(current);
                current = name;
            }
            QStringList labels;
            const QString labelText = match.captured(3);
            // Counts each matched pair's length plus one for the comma after it. For a="x",b="y"
            // (11 characters) that is 6 + 6 = 12. When globalMatch skips text it cannot read, as
            // in a="x",junk (10 characters), the count stays at 6, which is short and so reported.
            qsizetype consumed = 0;
            auto pairs = labelPair.globalMatch(labelText);
            while (pairs.hasNext()) {
                const QRegularExpressionMatch pair = pairs.next();
                bool ok = false;
                labels << pair.captured(1) + QStringLiteral("=\"") +
                              unescape(pair.captured(2), &ok) + QLatin1Char('"');
                if (!ok) m.errors << QStringLiteral("bad escape: ") + line;
                consumed += pair.capturedLength() + 1;
            }
            if (!labelText.isEmpty() && consumed < labelText.size())
                m.errors << QStringLiteral("labels not read whole: ") + line;
            bool number = false;
            const double value = match.captured(4).toDouble(&number);
            if (!number) m.errors << QStringLiteral("not a number: ") + line;
            // The labels are joined in the order the handler wrote them. A key looked up by a test
            // must list its labels in that same order.
            const QString key =
                labels.isEmpty()
                    ? name
                    : name + QLatin1Char('{') + labels.join(QLatin1Char(',')) + QLatin1Char('}');
            if (m.samples.contains(key)) m.errors << QStringLiteral("sample twice: ") + key;
            m.samples.insert(key, value);
        }
        return m;
    }
};

// A program over a fresh SQLite database as the service wires it: the saved settings row, a
// check's parts sending through SMTP, the cycle, and the state fed from them; the web's side
// reads through a connection of its own, as the server's thread does.
struct Program {
    // A fresh SQLite database for each Program. open() hands back the program's own connection,
    // and config() lets a second connection reach the same data.
    TestDatabase database{TestDatabase::Kind::Sqlite};
    // Holds the key file of secrets and is the folder given to the check's parts. It is declared
    // before secrets, so it exists when the path is taken.
    QTemporaryDir folder;
    // The connection the check and the settings store use, as the program's own thread would.
    std::unique_ptr<TDM1> dm;
    // A second connection to the same database, given to every WebContext. Data written through dm
    // is therefore seen only as the database itself shows it.
    std::unique_ptr<TDM1> webDm;
    SecretBox secrets{folder.filePath(QStringLiteral("zorirederer.key"))};
    // Owns the settings row the program works from. adoptSavedSettings and setPort change it.
    std::unique_ptr<SettingsStore> store;
    // The web side's copy of the settings, read after setUp has saved the row.
    std::unique_ptr<SettingsStore> webStore;
    // Starts at the real time: the database counts the last hour by its own clock.
    FixedClock clock{QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch())};
    Console console{clock};
    std::unique_ptr<SmtpTransport> transport;
    std::unique_ptr<RecordSettingsInput> input;
    std::unique_ptr<CheckParts> parts;
    std::unique_ptr<CheckCycle> cycle;
    // The name given here comes back as "program" in status and health, and the cap is the
    // console's own cap.
    ProgramState state{QStringLiteral("hizmet"), Console::kMaxLines};
    // Turns console lines, cycle events and the parts' reports into this state, which is what the
    // pages read.
    std::unique_ptr<ProgramFeed> feed;
    // What the web handlers call. It receives the switch action and the action for a saved
    // settings row as two callbacks.
    std::unique_ptr<CycleControl> control;
    AppConfig config;
    // Read each time the cycle runs a check, so setting it after setUp changes the checks that
    // follow.
    std::function<void()> checkBody;  // the check; the parts' check when none is set

    bool setUp(quint16 port) {
        dm = database.open();
        if (!dm) return false;
        store = std::make_unique<SettingsStore>(*dm, secrets);
        store->AyarlariGetir();
        SettingsRecord record = store->record();
        record.msj_ePostaAcik = true;
        record.msj_ePostaSunucuAdi = QStringLiteral("127.0.0.1");
        record.msj_ePostaSunucuPort = port;
        record.msj_ePostaHesapAdi = QStringLiteral("gonderen@ornek-gumruk.com.tr");
        // Many expectations rest on this 15-minute interval: the status's check_interval_minutes,
        // the 15-minute clock steps, and the first value in savedSettingsTakenByTheProgram.
        record.msj_KontrolDakikaAraligi = 15;
        store->AyarlariKaydet(record);
        webDm = std::make_unique<TDM1>();
        if (!webDm->connectTo(database.config())) return false;
        webStore = std::make_unique<SettingsStore>(*webDm, secrets);
        // Reads the row only after AyarlariKaydet above, so the web side starts from the same
        // settings as the program.
        webStore->AyarlariGetir();
        MailConfig mail;
        // Short timeouts for connecting to and answering the mail server, used once the mail
        // server is switched to a closed port.
        mail.connectTimeout = 5;
        mail.replyTimeout = 5;
        transport = std::make_unique<SmtpTransport>(mail);
        input = std::make_unique<RecordSettingsInput>(store->record());
        parts = std::make_unique<CheckParts>(*dm, console, store->record(), *input, *transport,
                                             clock, folder.path());
        parts->check.setProgram(QStringLiteral("hizmet"));
        // The check the cycle runs goes through this lambda. A test can swap the real check for
        // its own body through checkBody without rebuilding the cycle.
        cycle = std::make_unique<CheckCycle>(
            *dm, console, store->record(),
            [this] {
                if (checkBody)
                    checkBody();
                else
                    parts->check.run();
            },
            CheckCycle::Mode::Service);
        feed = std::make_unique<ProgramFeed>(state, console, *cycle, clock);
        // The parts report each mail and failure to the feed. The metrics read the counters for
        // mails sent and mail failures from that report.
        parts->setObserver(feed.get());
        // The first callback turns the cycle's switch. The second hands a saved row to
        // adoptSavedSettings together with the program's store, cycle and console.
        control = std::make_unique<CycleControl>(
            *cycle, [this](bool on) { cycle->setSwitchedOn(on); },
            [this](const SettingsRecord& r) { adoptSavedSettings(*store, *cycle, console, r); });
        cycle->SayaciYenidenBaslat();
        return true;
    }

    // A new context on each call, built from the web's connection and store but the program's
    // state, control, console and clock.
    WebContext context() {
        return WebContext{config, *webDm, *webStore, state, *control, console, clock, noTestMail()};
    }

    // Adds one queue row for the recipient and subject given. The recipient and subject are bound
    // as parameters, so quotes in them need no escaping. The other columns hold fixed values.
    void enqueue(const QString& recipient, const QString& subject) {
        dm->exec(QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, "
                                "MESAJTIPI, KONU, MESAJ) VALUES (0, ?, 1, 1, ?, 'ileti')"),
                 {recipient, subject});
    }

    // Saves only the port into the program's settings row. countersAfterRealChecks uses it to
    // point later checks at a closed port or at a new peer.
    void setPort(quint16 port) {
        SettingsRecord record = store->record();
        record.msj_ePostaSunucuPort = port;
        store->AyarlariKaydet(record);
    }

    // Matches a substring in any line the console still holds, wherever that line stands.
    bool consoleHas(const QString& text) const {
        for (const Console::Line& line : console.lines())
            if (line.text.contains(text)) return true;
        return false;
    }
};

}  // namespace

// Each slot builds its own Program or state, so no slot depends on what an earlier one left
// behind. The test-mail runner is the only shared piece.
class TestWebLive : public QObject {
    Q_OBJECT

private slots:
    // The runner must exist before any slot builds a WebContext through noTestMail.
    void initTestCase() { testMailSide = std::make_unique<TestMailSide>(); }
    void cleanupTestCase() { testMailSide.reset(); }
    void stateKeepsOrderWhileWrittenAndRead();
    void consoleLinesAfter_data();
    void consoleLinesAfter();
    void consoleFollowsTheConsole();
    void health_data();
    void health();
    void countersAfterRealChecks();
    void databaseThatDoesNotAnswer();
    void metricsLabelsEscaped();
    void switchAndCheckNowFromBrowser();
    void savedSettingsTakenByTheProgram();
    void windowFollowsTheBrowser();
};

// One thread writes lines as the console does while another reads them as the page polls: the
// reader sees every line once, in order, never more than the cap at a time, and never a line
// the cap has dropped after a newer one. Counters written from two threads add up.
void TestWebLive::stateKeepsOrderWhileWrittenAndRead() {
    // With 20000 lines and a cap of 50, the cap drops lines many times while the reader is still
    // catching up.
    constexpr int kMax = 50;
    constexpr int kLines = 20000;
    ProgramState state(QStringLiteral("hizmet"), kMax);
    // Set by the main thread after its last line. The reader checks it before each read, not
    // after.
    std::atomic<bool> done{false};
    QString readerError;
    // Written only by the reader thread. The main thread reads it after join, which orders the
    // two.
    qint64 lastSeen = 0;
    qint64 seenCount = 0;
    // The reader samples done before it reads. A later empty read therefore means every line
    // written before done was set has already been read, and only then does the loop end.
    std::thread reader([&] {
        while (true) {
            const bool finished = done.load();
            const QList<ProgramState::ConsoleLine> lines = state.linesAfter(lastSeen);
            // The first error found is the one kept, so a later one cannot hide it.
            if (lines.size() > kMax && readerError.isEmpty())
                readerError = QStringLiteral("more than the cap: %1").arg(lines.size());
            for (const ProgramState::ConsoleLine& line : lines) {
                // A seq that does not rise means a line was read twice or out of order.
                if (line.seq <= lastSeen && readerError.isEmpty())
                    readerError = QStringLiteral("seq %1 after %2").arg(line.seq).arg(lastSeen);
                // Each line's text carries its own number, so a line returned with another line's
                // text is caught here.
                if (line.text != QStringLiteral("satır %1").arg(line.seq) && readerError.isEmpty())
                    readerError = QStringLiteral("seq %1 carries %2").arg(line.seq).arg(line.text);
                lastSeen = line.seq;
                ++seenCount;
            }
            if (finished && lines.isEmpty()) break;
            (void)state.snapshot();
        }
    });
    // Counts "queue" mails from a second thread while the main thread counts "notice". Both totals
    // must come out whole.
    std::thread counter([&] {
        for (int i = 0; i < kLines; ++i) state.mailSent(QStringLiteral("queue"));
    });
    // Sequence numbers start at 1, so line i gets seq i and the text "satır i".
    for (int i = 1; i <= kLines; ++i) {
        state.appendLine(QStringLiteral("satır %1").arg(i), Renk::Black);
        state.mailSent(QStringLiteral("notice"));
    }
    done = true;
    reader.join();
    counter.join();
    QVERIFY2(readerError.isEmpty(), qPrintable(readerError));
    // The reader reached the very last line.
    QCOMPARE(lastSeen, qint64(kLines));
    // Lines the cap dropped between two polls may be missed, but none is counted twice.
    QVERIFY(seenCount <= kLines);
    const QList<ProgramState::ConsoleLine> kept = state.linesAfter(0);
    // Only the cap's worth of lines is kept: the 50 newest.
    QCOMPARE(kept.size(), kMax);
    // The oldest kept line is 20000 - 50 + 1 = 19951.
    QCOMPARE(kept.first().seq, qint64(kLines - kMax + 1));
    const ProgramState::Snapshot s = state.snapshot();
    // Each counter shows all 20000 additions.
    QCOMPARE(s.mailsSent.value(QStringLiteral("queue")), qint64(kLines));
    QCOMPARE(s.mailsSent.value(QStringLiteral("notice")), qint64(kLines));
}

// Five lines kept of eight written (seq 4..8): what the page gets for the seq it sends.
void TestWebLive::consoleLinesAfter_data() {
    // The query string appended to /api/konsol, the first seq expected, and how many lines should
    // come back.
    QTest::addColumn<QString>("query");
    QTest::addColumn<qint64>("firstSeq");
    QTest::addColumn<int>("count");
    // With no seq, all kept lines come back, 4 through 8.
    QTest::newRow("first poll") << QString() << qint64(4) << 5;
    QTest::newRow("middle") << QStringLiteral("sonra=6") << qint64(7) << 2;
    QTest::newRow("up to date") << QStringLiteral("sonra=8") << qint64(0) << 0;
    // 2 is older than the oldest kept line (4), so everything kept comes back.
    QTest::newRow("behind the cap") << QStringLiteral("sonra=2") << qint64(4) << 5;
    // A seq that is not a number, or is negative, is answered like a first poll.
    QTest::newRow("not a number") << QStringLiteral("sonra=abc") << qint64(4) << 5;
    QTest::newRow("negative") << QStringLiteral("sonra=-3") << qint64(4) << 5;
    // A seq beyond the newest line (8) gets no lines at all.
    QTest::newRow("from another run") << QStringLiteral("sonra=99") << qint64(0) << 0;
}

void TestWebLive::consoleLinesAfter() {
    QFETCH(QString, query);
    QFETCH(qint64, firstSeq);
    QFETCH(int, count);
    // Only the connection, store, control, console and clock are used here. Port 25 is saved but
    // never contacted.
    Program p;
    QVERIFY(p.setUp(25));
    // A state of its own with a cap of 5, filled before the handler reads it.
    ProgramState state(QStringLiteral("hizmet"), 5);
    for (int i = 1; i <= 8; ++i) state.appendLine(QStringLiteral("satır %1").arg(i), Renk::Black);
    // Built by hand instead of through p.context(), so the handler reads this small state and not
    // the program's.
    WebContext context{p.config,   *p.webDm,  *p.webStore, state,
                       *p.control, p.console, p.clock,     noTestMail()};
    const WebResponse response =
        Api::consoleLines(browserRequest("GET", QStringLiteral("/api/konsol?") + query), context);
    QCOMPARE(response.status, 200);
    const QJsonObject answer = jsonOf(response);
    const QJsonArray lines = answer.value(QStringLiteral("lines")).toArray();
    QCOMPARE(lines.size(), count);
    // max_lines reports the state's cap, not the number of lines returned.
    QCOMPARE(answer.value(QStringLiteral("max_lines")).toInt(), 5);
    if (count > 0) {
        QCOMPARE(qint64(lines.first().toObject().value(QStringLiteral("seq")).toDouble()),
                 firstSeq);
        // Whatever the query, the last line returned is the newest, 8.
        QCOMPARE(qint64(lines.last().toObject().value(QStringLiteral("seq")).toDouble()), 8);
    }
}

// The lines of the program's own console reach the page with their colours and the window's
// text; "Ekranı temizle" empties the page's copy too, and the numbering goes on after it.
void TestWebLive::consoleFollowsTheConsole() {
    Program p;
    QVERIFY(p.setUp(25));
    // setUp may already have put lines on the program's console. The poll starts after the newest
    // of them, so only the four lines below come back.
    const qint64 before = p.state.linesAfter(0).isEmpty() ? 0 : p.state.linesAfter(0).last().seq;
    p.console.KonsolaYaz(QStringLiteral("kırmızı"), Renk::Red);
    p.console.KonsolaYaz(QStringLiteral("siyah"), Renk::Black);
    p.console.KonsolaYaz(QStringLiteral("mavi"), Renk::Blue);
    p.console.KonsolaYaz(QStringLiteral("yeşil"), Renk::Green);
    WebContext context = p.context();
    // Each colour given to KonsolaYaz must come back under its matching English name, in the same
    // order.
    QJsonObject answer = jsonOf(Api::consoleLines(
        browserRequest("GET", QStringLiteral("/api/konsol?sonra=%1").arg(before)), context));
    QJsonArray lines = answer.value(QStringLiteral("lines")).toArray();
    QCOMPARE(lines.size(), 4);
    const QStringList colours{QStringLiteral("red"), QStringLiteral("black"),
                              QStringLiteral("blue"), QStringLiteral("green")};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject line = lines[i].toObject();
        QCOMPARE(line.value(QStringLiteral("colour")).toString(), colours[i]);
        // The page gets exactly the text the console itself keeps for each line, the same text the
        // window shows.
        QCOMPARE(line.value(QStringLiteral("text")).toString(),
                 p.console.lines()[p.console.lines().size() - 4 + i].text);
    }
    // Before any clear, cleared_before is null.
    QVERIFY(answer.value(QStringLiteral("cleared_before")).isNull());
    const qint64 last = qint64(lines.last().toObject().value(QStringLiteral("seq")).toDouble());

    // Clearing the program's console empties the page's copy too. cleared_before then gives the
    // seq the next line will carry: last + 1.
    p.console.clear();
    answer =
        jsonOf(Api::consoleLines(browserRequest("GET", QStringLiteral("/api/konsol")), context));
    QVERIFY(answer.value(QStringLiteral("lines")).toArray().isEmpty());
    QCOMPARE(qint64(answer.value(QStringLiteral("cleared_before")).toDouble()), last + 1);
    p.console.KonsolaYaz(QStringLiteral("temizlikten sonra"), Renk::Black);
    answer = jsonOf(Api::consoleLines(
        browserRequest("GET", QStringLiteral("/api/konsol?sonra=%1").arg(last)), context));
    lines = answer.value(QStringLiteral("lines")).toArray();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(qint64(lines[0].toObject().value(QStringLiteral("seq")).toDouble()), last + 1);
}

// The health rule with an interval of 15 minutes (two intervals and five minutes: 35), as
// events on the program's clock: "+Nm"/"+Ns" move it, "begin" starts a check, "ok", "failed"
// and "skipped" are checks that start and end so.
void TestWebLive::health_data() {
    // Events separated by spaces, as the comment above the function describes, then the HTTP code
    // and status word expected.
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::newRow("fresh start") << QStringLiteral("+1m") << 200 << QStringLiteral("ok");
    // 35 minutes after the start is still within 2 × 15 + 5 = 35. One second later, the next row
    // is stale.
    QTest::newRow("start at the limit") << QStringLiteral("+35m") << 200 << QStringLiteral("ok");
    QTest::newRow("no check since the start")
        << QStringLiteral("+35m +1s") << 503 << QStringLiteral("stale");
    QTest::newRow("good check") << QStringLiteral("+1m ok +20m") << 200 << QStringLiteral("ok");
    // The limit counts from the last check. 36 minutes after a good check is past 35.
    QTest::newRow("good check long ago")
        << QStringLiteral("ok +36m") << 503 << QStringLiteral("stale");
    // A failed check with no good one before it already counts as failing.
    QTest::newRow("first check failed")
        << QStringLiteral("failed") << 503 << QStringLiteral("failing");
    QTest::newRow("failed since good")
        << QStringLiteral("ok +15m failed") << 503 << QStringLiteral("failing");
    // A skipped check changes nothing, so the earlier failure still stands.
    QTest::newRow("skipped does not clear a failure")
        << QStringLiteral("ok failed +15m skipped") << 503 << QStringLiteral("failing");
    // A good check after a failure brings the status back to ok.
    QTest::newRow("recovered") << QStringLiteral("ok failed +15m ok") << 200
                               << QStringLiteral("ok");
    // A check that has begun counts as the latest activity until it ends. Hanging 36 minutes is
    // past the limit, while 30 minutes is within it.
    QTest::newRow("a check that hangs")
        << QStringLiteral("ok +15m begin +36m") << 503 << QStringLiteral("stale");
    QTest::newRow("a long check within the limit")
        << QStringLiteral("ok +15m begin +30m") << 200 << QStringLiteral("ok");
}

// Builds a state whose start and interval are known, replays the events on the program's clock,
// and then asks the health, status and metrics handlers. All three must agree.
void TestWebLive::health() {
    QFETCH(QString, events);
    QFETCH(int, code);
    QFETCH(QString, status);
    Program p;
    QVERIFY(p.setUp(25));
    ProgramState state(QStringLiteral("hizmet"), 10);
    state.setStartedAt(p.clock.now());
    // No next-check time and no text, only the 15-minute interval the limit is derived from.
    state.setCountdown(QDateTime(), QString(), 15);
    for (const QString& event : events.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (event.startsWith(QLatin1Char('+'))) {
            // For "+35m", mid(1, size - 2) takes "35" and the 'm' turns it into 2100 seconds.
            // "+1s" is 1 second.
            const qint64 n = event.mid(1, event.size() - 2).toLongLong();
            p.clock.addSecs(event.endsWith(QLatin1Char('m')) ? n * 60 : n);
        } else if (event == QLatin1String("begin")) {
            state.checkStarted(p.clock.now());
        } else {
            // Any other word is a check that starts and ends at the same instant, with that word
            // as its outcome. Only "failed" gets an error kind, "veritabani".
            state.checkStarted(p.clock.now());
            state.checkEnded(
                p.clock.now(), event,
                event == QLatin1String("failed") ? QStringLiteral("veritabani") : QString(),
                QString(), true, std::nullopt);
        }
    }
    WebContext context{p.config,   *p.webDm,  *p.webStore, state,
                       *p.control, p.console, p.clock,     noTestMail()};
    const WebResponse response =
        Api::health(browserRequest("GET", QStringLiteral("/saglik")), context);
    QCOMPARE(response.status, code);
    const QJsonObject answer = jsonOf(response);
    QCOMPARE(answer.value(QStringLiteral("status")).toString(), status);
    // failing_since_good is true exactly when the status word is "failing", and for no other
    // status.
    QCOMPARE(answer.value(QStringLiteral("failing_since_good")).toBool(),
             status == QLatin1String("failing"));
    QCOMPARE(answer.value(QStringLiteral("program")).toString(), QStringLiteral("hizmet"));
    // The status page and the metrics say the same.
    const QJsonObject durum =
        jsonOf(Api::status(browserRequest("GET", QStringLiteral("/api/durum")), context));
    // Status and metrics report healthy exactly when health answers 200.
    QCOMPARE(durum.value(QStringLiteral("healthy")).toBool(), code == 200);
    const ParsedMetrics metrics = ParsedMetrics::parse(
        Api::metrics(browserRequest("GET", QStringLiteral("/metrics")), context).body);
    QCOMPARE(metrics.value(QStringLiteral("zorirederer_healthy")), code == 200 ? 1.0 : 0.0);
}

// Real checks on SQLite against the SMTP peer: one that sends two queued mails and has one
// refused, then one whose mail server is not there. The counters, the last check and what
// answered are what the checks did; the queue's figures are read through the web's own
// connection.
void TestWebLive::countersAfterRealChecks() {
    // The peer refuses this one recipient and accepts every other.
    SmtpPeer::Options options;
    options.refuseRcpt = QStringList{QStringLiteral("reddedilen@ornek.com.tr")};
    SmtpPeer peer(options);
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    Program p;
    QVERIFY(p.setUp(peer.port()));
    // The middle row of the three is the one the peer refuses.
    p.enqueue(QStringLiteral("birinci@ornek.com.tr"), QStringLiteral("Birinci"));
    p.enqueue(QStringLiteral("reddedilen@ornek.com.tr"), QStringLiteral("Reddedilen"));
    p.enqueue(QStringLiteral("ikinci@ornek.com.tr"), QStringLiteral("İkinci"));
    WebContext context = p.context();

    // The test expects the check to have finished by the time checkNow returns: the peer already
    // holds two mails.
    QCOMPARE(p.cycle->checkNow(), CheckCycle::CheckNowResult::Started);
    QCOMPARE(peer.receivedCount(), 2);
    ParsedMetrics m = ParsedMetrics::parse(
        Api::metrics(browserRequest("GET", QStringLiteral("/metrics")), context).body);
    QVERIFY2(m.errors.isEmpty(), qPrintable(m.errors.join(QLatin1Char('\n'))));
    QCOMPARE(m.value(QStringLiteral("zorirederer_mails_sent_total{kind=\"queue\"}")), 2.0);
    // The notice family is written even at zero, so the sample exists and reads 0 rather than -1.
    QCOMPARE(m.value(QStringLiteral("zorirederer_mails_sent_total{kind=\"notice\"}")), 0.0);
    // The refused recipient is counted under "alici-kalici".
    QCOMPARE(
        m.value(QStringLiteral("zorirederer_mail_failures_total{error_kind=\"alici-kalici\"}")),
        1.0);
    // A single refused mail makes the whole check count as failed, under the error kind
    // "gonderim".
    QCOMPARE(m.value(QStringLiteral("zorirederer_checks_total{outcome=\"failed\"}")), 1.0);
    QCOMPARE(m.value(QStringLiteral("zorirederer_checks_total{outcome=\"ok\"}")), 0.0);
    QCOMPARE(m.value(QStringLiteral("zorirederer_check_failures_total{error_kind=\"gonderim\"}")),
             1.0);
    QCOMPARE(m.value(QStringLiteral("zorirederer_database_up")), 1.0);
    // Only the refused row stays queued, counted as one row in the queue and one failing row.
    QCOMPARE(m.value(QStringLiteral("zorirederer_queue_length")), 1.0);
    QCOMPARE(m.value(QStringLiteral("zorirederer_queue_failing")), 1.0);
    QCOMPARE(m.value(QStringLiteral("zorirederer_queue_held")), 0.0);
    // Two mails to two addresses went out within the last hour, counted by the database, which is
    // why the clock started at the real time.
    QCOMPARE(m.value(QStringLiteral("zorirederer_last_hour_mails")), 2.0);
    QCOMPARE(m.value(QStringLiteral("zorirederer_last_hour_addresses")), 2.0);
    // The cap metric reports the hourly limit from the saved settings row.
    QCOMPARE(m.value(QStringLiteral("zorirederer_hourly_cap")),
             double(p.store->record().msj_ePostaSaatlikMailAdet));
    QCOMPARE(m.types.value(QStringLiteral("zorirederer_mails_sent_total")),
             QStringLiteral("counter"));
    QCOMPARE(m.types.value(QStringLiteral("zorirederer_queue_length")), QStringLiteral("gauge"));
    // The last check's time is the program's clock, in whole seconds.
    QCOMPARE(m.value(QStringLiteral("zorirederer_last_check_timestamp_seconds")),
             double(p.clock.now().toSecsSinceEpoch()));

    QJsonObject durum =
        jsonOf(Api::status(browserRequest("GET", QStringLiteral("/api/durum")), context));
    QJsonObject last = durum.value(QStringLiteral("last_check")).toObject();
    QCOMPARE(last.value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));
    QCOMPARE(last.value(QStringLiteral("error_kind")).toString(), QStringLiteral("gonderim"));
    // Both the database and the mail server answered during this check, even though one mail was
    // refused.
    QCOMPARE(durum.value(QStringLiteral("database_answered")), QJsonValue(true));
    QCOMPARE(durum.value(QStringLiteral("mail_server_answered")), QJsonValue(true));
    QCOMPARE(durum.value(QStringLiteral("program")).toString(), QStringLiteral("hizmet"));
    QCOMPARE(durum.value(QStringLiteral("check_running")).toBool(), false);
    QCOMPARE(durum.value(QStringLiteral("check_interval_minutes")).toInt(), 15);
    QCOMPARE(durum.value(QStringLiteral("queue"))
                 .toObject()
                 .value(QStringLiteral("queue_length"))
                 .toInt(),
             1);
    // The queue could be read, so no queue_error key is present at all.
    QVERIFY(!durum.contains(QStringLiteral("queue_error")));

    // The mail server is gone: the check fails on the connection, the database answered.
    p.setPort(SmtpPeer::closedPort());
    p.clock.addSecs(15 * 60);
    QCOMPARE(p.cycle->checkNow(), CheckCycle::CheckNowResult::Started);
    m = ParsedMetrics::parse(
        Api::metrics(browserRequest("GET", QStringLiteral("/metrics")), context).body);
    QVERIFY2(m.errors.isEmpty(), qPrintable(m.errors.join(QLatin1Char('\n'))));
    // One more failed check, this time of the kind "baglanti". The queue counter stays at 2
    // because nothing was sent.
    QCOMPARE(m.value(QStringLiteral("zorirederer_checks_total{outcome=\"failed\"}")), 2.0);
    QCOMPARE(m.value(QStringLiteral("zorirederer_check_failures_total{error_kind=\"baglanti\"}")),
             1.0);
    QCOMPARE(m.value(QStringLiteral("zorirederer_mails_sent_total{kind=\"queue\"}")), 2.0);
    durum = jsonOf(Api::status(browserRequest("GET", QStringLiteral("/api/durum")), context));
    QCOMPARE(durum.value(QStringLiteral("database_answered")), QJsonValue(true));
    // This time the mail server did not answer.
    QCOMPARE(durum.value(QStringLiteral("mail_server_answered")), QJsonValue(false));
    QCOMPARE(durum.value(QStringLiteral("last_check"))
                 .toObject()
                 .value(QStringLiteral("error_kind"))
                 .toString(),
             QStringLiteral("baglanti"));
    QCOMPARE(durum.value(QStringLiteral("healthy")).toBool(), false);

    // The server is back: a good check clears the failing state.
    SmtpPeer again;
    QVERIFY2(again.ok(), qPrintable(again.error()));
    p.setPort(again.port());
    p.clock.addSecs(15 * 60);
    // Removes the row the first peer refused, leaving nothing queued.
    p.dm->exec(QStringLiteral("DELETE FROM EPOSTAQUE WHERE KIMEGIDECEK = ?"),
               {QStringLiteral("reddedilen@ornek.com.tr")});
    QCOMPARE(p.cycle->checkNow(), CheckCycle::CheckNowResult::Started);
    // Nothing was due: the mail server was not asked, so nothing is known of it.
    durum = jsonOf(Api::status(browserRequest("GET", QStringLiteral("/api/durum")), context));
    QCOMPARE(durum.value(QStringLiteral("last_check"))
                 .toObject()
                 .value(QStringLiteral("outcome"))
                 .toString(),
             QStringLiteral("ok"));
    // No mail was due, so the server was never contacted and the status holds null for it, not
    // true or false.
    QVERIFY(durum.value(QStringLiteral("mail_server_answered")).isNull());
    p.enqueue(QStringLiteral("ucuncu@ornek.com.tr"), QStringLiteral("Üçüncü"));
    p.clock.addSecs(15 * 60);
    QCOMPARE(p.cycle->checkNow(), CheckCycle::CheckNowResult::Started);
    // The new peer received only the row queued after it started.
    QCOMPARE(again.receivedCount(), 1);
    durum = jsonOf(Api::status(browserRequest("GET", QStringLiteral("/api/durum")), context));
    QCOMPARE(durum.value(QStringLiteral("last_check"))
                 .toObject()
                 .value(QStringLiteral("outcome"))
                 .toString(),
             QStringLiteral("ok"));
    QCOMPARE(durum.value(QStringLiteral("mail_server_answered")), QJsonValue(true));
    // A good check after the failures makes the program healthy again.
    QCOMPARE(durum.value(QStringLiteral("healthy")).toBool(), true);
}

// A database that cannot be read: the check's failure says the database did not answer (and
// nothing of the mail server), and the pages keep the program's own state with the reason
// where the shared figures would be.
void TestWebLive::databaseThatDoesNotAnswer() {
    Program p;
    QVERIFY(p.setUp(25));
    // Makes the cycle's check throw a database error instead of doing any work.
    p.checkBody = [] { throw DatabaseError(QStringLiteral("sunucu yanıt vermiyor")); };
    // The exception does not escape checkNow: the check is reported as started, and its failure is
    // recorded.
    QCOMPARE(p.cycle->checkNow(), CheckCycle::CheckNowResult::Started);
    // The shared tables are gone for the web's connection too.
    p.dm->exec(QStringLiteral("DROP TABLE EPOSTAQUE"));
    WebContext context = p.context();
    const QJsonObject durum =
        jsonOf(Api::status(browserRequest("GET", QStringLiteral("/api/durum")), context));
    QCOMPARE(durum.value(QStringLiteral("database_answered")), QJsonValue(false));
    // The check failed before any mail was tried, so nothing is known of the mail server.
    QVERIFY(durum.value(QStringLiteral("mail_server_answered")).isNull());
    QCOMPARE(durum.value(QStringLiteral("last_check"))
                 .toObject()
                 .value(QStringLiteral("error_kind"))
                 .toString(),
             QStringLiteral("veritabani"));
    QVERIFY(durum.value(QStringLiteral("last_check"))
                .toObject()
                .value(QStringLiteral("error"))
                .toString()
                .contains(QStringLiteral("sunucu yanıt vermiyor")));
    // The queue figures are replaced by null, and the reason the queue could not be read is given
    // in their place.
    QVERIFY(durum.value(QStringLiteral("queue")).isNull());
    QVERIFY2(durum.value(QStringLiteral("queue_error"))
                 .toString()
                 .startsWith(QStringLiteral("Veritabanı okunamadı")),
             qPrintable(durum.value(QStringLiteral("queue_error")).toString()));
    const ParsedMetrics m = ParsedMetrics::parse(
        Api::metrics(browserRequest("GET", QStringLiteral("/metrics")), context).body);
    QVERIFY2(m.errors.isEmpty(), qPrintable(m.errors.join(QLatin1Char('\n'))));
    // The database is reported down, and the queue_length sample is left out entirely rather than
    // written as zero.
    QCOMPARE(m.value(QStringLiteral("zorirederer_database_up")), 0.0);
    QVERIFY(!m.has(QStringLiteral("zorirederer_queue_length")));
    QCOMPARE(m.value(QStringLiteral("zorirederer_check_failures_total{error_kind=\"veritabani\"}")),
             1.0);
}

// Label values with a quote, a backslash and a line break are written so that a reader gets
// them back as they were.
void TestWebLive::metricsLabelsEscaped() {
    Program p;
    QVERIFY(p.setUp(25));
    // A program name holding a quote, backslashes, a line break and non-ASCII text: every
    // character the label escapes must handle.
    const QString program = QStringLiteral("hiz\"met\\ C:\\yol\nikinci satır");
    ProgramState state(program, 10);
    // A failure kind holding a quote and a trailing backslash becomes a label value in the
    // failures family.
    state.mailFailed(QStringLiteral("tuhaf\"tür\\"));
    WebContext context{p.config,   *p.webDm,  *p.webStore, state,
                       *p.control, p.console, p.clock,     noTestMail()};
    const WebResponse response =
        Api::metrics(browserRequest("GET", QStringLiteral("/metrics")), context);
    // The content type of the text exposition format, version 0.0.4.
    QVERIFY(response.contentType.startsWith("text/plain; version=0.0.4"));
    const ParsedMetrics m = ParsedMetrics::parse(response.body);
    QVERIFY2(m.errors.isEmpty(), qPrintable(m.errors.join(QLatin1Char('\n'))));
    bool found = false;
    // The parser unescapes label values. A key that holds the raw name therefore shows the name
    // came back exactly as it was given.
    for (auto it = m.samples.begin(); it != m.samples.end(); ++it)
        if (it.key().startsWith(QLatin1String("zorirederer_info{")) &&
            it.key().contains(QStringLiteral("program=\"") + program + QLatin1Char('"')))
            found = true;
    QVERIFY2(found, response.body.constData());
    QCOMPARE(
        m.value(QStringLiteral("zorirederer_mail_failures_total{error_kind=\"tuhaf\"tür\\\"}")),
        1.0);
}

// The switch and "Şimdi kontrol et" from a browser: carried to the program's thread (the
// answer does not wait for it), the console names who and from where, a body that does not
// say on or off changes nothing, and a check already running is not started twice.
void TestWebLive::switchAndCheckNowFromBrowser() {
    Program p;
    QVERIFY(p.setUp(25));
    int checks = 0;
    // Counts how many times a check body actually ran on the program's thread.
    p.checkBody = [&] { ++checks; };
    WebContext context = p.context();

    WebResponse response = Api::setSwitch(
        browserRequest("POST", QStringLiteral("/api/anahtar"), "{\"on\": false}"), context);
    QCOMPARE(response.status, 200);
    // The answer gives the requested state at once, without waiting for the cycle.
    QCOMPARE(jsonOf(response).value(QStringLiteral("switched_on")), QJsonValue(false));
    // The console line is checked without waiting, while the cycle's switch is awaited with QTRY.
    // The line is written when the request is handled, but the switch itself is carried over to
    // the program's thread.
    QVERIFY(p.consoleHas(QStringLiteral("Web: ayse@192.168.1.20 anahtarı kapattı.")));
    QTRY_COMPARE(p.cycle->switchedOn(), false);
    QVERIFY(!p.cycle->countdownRunning());
    QTRY_COMPARE(p.state.snapshot().switchedOn, false);

    const qsizetype linesBefore = p.console.lines().size();
    // A string, a missing key, a form body and the number 1: none of these is a JSON true or
    // false.
    for (const QByteArray& body : {QByteArray("{\"on\": \"evet\"}"), QByteArray("{}"),
                                   QByteArray("on=true"), QByteArray("{\"on\": 1}")}) {
        response =
            Api::setSwitch(browserRequest("POST", QStringLiteral("/api/anahtar"), body), context);
        QCOMPARE(response.status, 400);
        QVERIFY(!jsonOf(response).value(QStringLiteral("error")).toString().isEmpty());
    }
    // Gives anything wrongly posted time to arrive. No console line and no change to the switch
    // shows that nothing was carried over.
    QTest::qWait(50);
    QCOMPARE(p.console.lines().size(), linesBefore);
    QCOMPARE(p.cycle->switchedOn(), false);

    response = Api::setSwitch(
        browserRequest("POST", QStringLiteral("/api/anahtar"), "{\"on\": true}"), context);
    QVERIFY(p.consoleHas(QStringLiteral("Web: ayse@192.168.1.20 anahtarı açtı.")));
    QTRY_COMPARE(p.cycle->switchedOn(), true);
    // Switching on starts the countdown again.
    QVERIFY(p.cycle->countdownRunning());

    response =
        Api::checkNow(browserRequest("POST", QStringLiteral("/api/simdi-kontrol"), "{}"), context);
    QCOMPARE(jsonOf(response).value(QStringLiteral("started")), QJsonValue(true));
    QVERIFY(p.consoleHas(QStringLiteral("Web: ayse@192.168.1.20 şimdi kontrol istedi.")));
    // The check runs later, on the program's thread, so its count is awaited with QTRY.
    QTRY_COMPARE(checks, 1);

    // A check that runs elsewhere and has not ended: a second request starts nothing.
    p.cycle->setBackgroundCheck([] {});
    Api::checkNow(browserRequest("POST", QStringLiteral("/api/simdi-kontrol"), "{}"), context);
    QTRY_VERIFY(p.cycle->checkRunning());
    QVERIFY(p.state.snapshot().checkRunning);
    // A second request while the check is still running starts nothing, and its message gives the
    // reason.
    response =
        Api::checkNow(browserRequest("POST", QStringLiteral("/api/simdi-kontrol"), "{}"), context);
    QCOMPARE(jsonOf(response).value(QStringLiteral("started")), QJsonValue(false));
    QVERIFY(!jsonOf(response).value(QStringLiteral("message")).toString().isEmpty());
    // Ends the background check. The count stays at 1 because the background body never called
    // checkBody.
    p.cycle->checkFinished(std::nullopt);
    QVERIFY(!p.state.snapshot().checkRunning);
    QCOMPARE(checks, 1);
}

// A settings row saved from a browser becomes the program's record: a changed interval starts
// the countdown again from it with the green line (paused still while the switch is off), the
// same interval says nothing.
void TestWebLive::savedSettingsTakenByTheProgram() {
    Program p;
    QVERIFY(p.setUp(25));
    SettingsRecord record = p.store->record();
    record.msj_KontrolDakikaAraligi = 20;
    record.msj_ePostaTestAdres = QStringLiteral("test@ornek.com.tr");
    // Changes the interval to 20 and the test address.
    p.control->settingsSaved(record);
    QCOMPARE(p.store->record().msj_KontrolDakikaAraligi, 15);  // not yet: posted
    QTRY_COMPARE(p.store->record().msj_KontrolDakikaAraligi, 20);
    QCOMPARE(p.store->record().msj_ePostaTestAdres, QStringLiteral("test@ornek.com.tr"));
    // 20 minutes is 20 × 60000 = 1,200,000 ms. The time left equals it, so the countdown started
    // over from the new interval.
    QCOMPARE(p.cycle->KontrolSure(), 20u * 60000u);
    QCOMPARE(p.cycle->KalanZaman(), 20u * 60000u);
    QVERIFY(p.consoleHas(QStringLiteral("Kontrol dakika aralığı 20 dakika olarak değiştirildi")));
    // The line reporting the change is the newest on the console, and it is green.
    QCOMPARE(p.console.lines().last().colour, Renk::Green);

    // The line count is taken here, before a save that keeps the same interval.
    const qsizetype lines = p.console.lines().size();
    record.msj_ePostaTestAdres = QStringLiteral("baska@ornek.com.tr");
    p.control->settingsSaved(record);
    QTRY_COMPARE(p.store->record().msj_ePostaTestAdres, QStringLiteral("baska@ornek.com.tr"));
    // The row was adopted, but with the interval unchanged, no console line was written.
    QCOMPARE(p.console.lines().size(), lines);

    // Goes through the control, so the switch change is posted. That is why it is awaited with
    // QTRY.
    p.control->setSwitchedOn(false);
    QTRY_VERIFY(!p.cycle->switchedOn());
    record.msj_KontrolDakikaAraligi = 30;
    p.control->settingsSaved(record);
    // The new interval, 30 × 60000 = 1,800,000 ms, is adopted, but the countdown stays stopped
    // while the switch is off.
    QTRY_COMPARE(p.cycle->KontrolSure(), 30u * 60000u);
    QVERIFY(!p.cycle->countdownRunning());
}

// In the tray program the browser's switch is the window's switch, and a saved row shows in
// the settings tab.
void TestWebLive::windowFollowsTheBrowser() {
    TestDatabase database{TestDatabase::Kind::Sqlite};
    std::unique_ptr<TDM1> dm = database.open();
    QVERIFY(dm);
    QTemporaryDir folder;
    SecretBox secrets{folder.filePath(QStringLiteral("zorirederer.key"))};
    SettingsStore store(*dm, secrets);
    // Mail goes to a folder instead of a server, and the empty check below never sends any.
    PickupTransport transport{folder.filePath(QStringLiteral("outbox"))};
    SystemClock clock;
    Console console{clock};
    TfrmMain window(*dm, console, store, transport, clock);
    window.setCheck([] {});
    // FormCreate sets the window up before its widgets are searched or its cycle is used.
    window.FormCreate();
    ProgramState state(QStringLiteral("tepsi"), Console::kMaxLines);
    ProgramFeed feed(state, console, window.cycle(), clock);
    // In the tray program, the control's callbacks go to the window, so the window's own widgets
    // follow the browser.
    CycleControl control(
        window.cycle(), [&window](bool on) { window.setSwitchedOn(on); },
        [&window](const SettingsRecord& record) { window.adoptSavedSettings(record); });
    // The switch widget is found by its object name, and it is on after FormCreate.
    auto* switchWidget = window.findChild<OnOffSwitch*>(QStringLiteral("AdvSmoothSlider1"));
    QVERIFY(switchWidget);
    QVERIFY(switchWidget->isChecked());

    control.setSwitchedOn(false);
    QTRY_VERIFY(!switchWidget->isChecked());
    QVERIFY(!window.cycle().switchedOn());
    // Switched off, the window's tray image is 0 and the state has no next check.
    QCOMPARE(window.trayImage(), 0);
    QVERIFY(!state.snapshot().switchedOn);
    QVERIFY(!state.snapshot().nextCheck.isValid());

    SettingsRecord record = store.record();
    // Adding 7 makes sure the interval differs from whatever the stored row held.
    record.msj_KontrolDakikaAraligi = record.msj_KontrolDakikaAraligi + 7;
    record.msj_ePostaTestAdres = QStringLiteral("deneme@ornek.com.tr");
    control.settingsSaved(record);
    auto* interval = window.findChild<QLineEdit*>(QStringLiteral("EditDakikaKontrolAraligi"));
    QVERIFY(interval);
    // The settings tab's field shows the adopted interval once the posted save has arrived.
    QTRY_COMPARE(interval->text(), QString::number(record.msj_KontrolDakikaAraligi));
    QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("EditePostaTestAdres"))->text(),
             QStringLiteral("deneme@ornek.com.tr"));
    QCOMPARE(window.cycle().KontrolSure(), quint32(record.msj_KontrolDakikaAraligi) * 60000u);
    // The switch is still off, so the new interval is set but the countdown does not run.
    QVERIFY(!window.cycle().countdownRunning());

    control.setSwitchedOn(true);
    QTRY_VERIFY(switchWidget->isChecked());
    // Switching on from the browser checks the window's switch and starts the countdown.
    QVERIFY(window.cycle().countdownRunning());
}

// QTEST_MAIN rather than the GUI-less form, because windowFollowsTheBrowser builds real widgets,
// and those need a QApplication.
QTEST_MAIN(TestWebLive)
#include "test_app_web_live.moc"
