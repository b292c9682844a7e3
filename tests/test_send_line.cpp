// The sending line on its own: the order in which mails are handed over, decided, withdrawn and
// collected, against real transports (the loopback SMTP servers, the pickup folder).

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <thread>

#include "mail/SendLine.h"
#include "mail/PickupTransport.h"
#include "mail/SmtpTransport.h"
#include "support/FaultPeer.h"
#include "support/SmtpPeer.h"

namespace {

// Long enough for a loaded machine, never waited out when the line works.
constexpr int WaitMs = 30000;

// A real transport, watched from outside: which thread each send runs on, when a send begins and
// ends, and when a mail reaches its point of no return. The line's own question at that point
// passes through unchanged. With background false the line is told to send on the caller's
// thread.
class WatchedTransport final : public MailTransport {
public:
    WatchedTransport(MailTransport& inner, bool background)
        : inner_(inner), background_(background) {}

    DeliveryResult send(const SmtpSettings& smtp, const OutgoingMail& mail) override {
        {
            QMutexLocker lock(&mutex_);
            threads_ << std::this_thread::get_id();
        }
        begun.release();
        struct EndMark {
            QSemaphore& s;
            ~EndMark() { s.release(); }
        } endMark{ended};
        OutgoingMail watched = mail;
        if (mail.mayHandOver)
            watched.mayHandOver = [this, ask = mail.mayHandOver] {
                atDot.release();
                return ask();
            };
        return inner_.send(smtp, watched);
    }
    void openSession() override { inner_.openSession(); }
    void closeSession() override { inner_.closeSession(); }
    bool sendsOnAnyThread() const override {
        return background_ && inner_.sendsOnAnyThread();
    }

    QList<std::thread::id> threads() const {
        QMutexLocker lock(&mutex_);
        return threads_;
    }
    int sends() const { return int(threads().size()); }

    QSemaphore begun;  // one per send that reached the transport
    QSemaphore atDot;  // one per mail that reached its point of no return
    QSemaphore ended;  // one per send that returned or threw

private:
    MailTransport& inner_;
    const bool background_;
    mutable QMutex mutex_;
    QList<std::thread::id> threads_;
};

OutgoingMail mail(const QString& subject, const QString& to = QStringLiteral("a@ornek.com")) {
    OutgoingMail m;
    m.from = QStringLiteral("gonderen@ornek.com");
    m.to = to;
    m.subject = subject;
    m.body = QStringLiteral("Gövde: ") + subject;
    return m;
}

SmtpSettings server(quint16 port) {
    SmtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    return s;
}

// Short waits for a server that says nothing: the tests never wait the defaults out.
MailConfig quickConfig(int replySeconds = 5) {
    MailConfig cfg;
    cfg.connectTimeout = 5;
    cfg.replyTimeout = replySeconds;
    return cfg;
}

// The subjects of the mails a pickup folder holds, in the order they were put there.
QStringList pickedUpSubjects(const QString& folder) {
    QStringList subjects;
    const QDir d(folder);
    for (const QString& name : d.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        QFile f(d.filePath(name));
        ParsedMail m;
        QString error;
        if (!f.open(QIODevice::ReadOnly) || !ParsedMail::parse(f.readAll(), m, error))
            qFatal("unreadable mail %s: %s", qPrintable(name), qPrintable(error));
        subjects << m.header(QStringLiteral("Subject"));
    }
    return subjects;
}

QStringList receivedSubjects(const SmtpPeer& peer) {
    QStringList subjects;
    for (const SmtpPeer::Received& r : peer.received())
        subjects << r.parsed.header(QStringLiteral("Subject"));
    return subjects;
}

// The mails put in place in a pickup folder.
int mailsIn(const QString& folder) {
    return int(QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
}

// Every file in a folder, whatever its name (a half-written one included).
int filesIn(const QString& folder) {
    return int(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size());
}

int commandCount(const FaultPeer& peer, const QString& verb) {
    int n = 0;
    for (const QString& line : peer.commands())
        if (line.section(QLatin1Char(' '), 1) == verb) ++n;
    return n;
}

}  // namespace

class TestSendLine : public QObject {
    Q_OBJECT

private slots:
    void handsOverInOrder_data();
    void handsOverInOrder();
    void failureBeforeThePreviousIsLogged_data();
    void failureBeforeThePreviousIsLogged();
    void withdrawnAtTheDot_data();
    void withdrawnAtTheDot();
    void destroyedMidSend_data();
    void destroyedMidSend();
};

void TestSendLine::handsOverInOrder_data() {
    QTest::addColumn<QString>("transport");
    QTest::addColumn<bool>("background");
    QTest::newRow("smtp, on the line's thread") << "smtp" << true;
    QTest::newRow("smtp, on the caller's thread") << "smtp" << false;
    QTest::newRow("pickup, on the line's thread") << "pickup" << true;
}

// Four mails the way the drain runs them: the next one started while the one before it is on
// the wire, the one before collected and written down, then the next let through. They arrive
// in the order started, each once. On the line's own thread a mail started without a decision
// waits at its dot (the server has nothing yet); on the caller's thread it went inside start,
// and no mail was asked for a decision at all.
void TestSendLine::handsOverInOrder() {
    QFETCH(QString, transport);
    QFETCH(bool, background);
    const bool smtp = transport == QLatin1String("smtp");
    SmtpPeer peer;
    if (smtp) QVERIFY2(peer.ok(), qPrintable(peer.error()));
    QTemporaryDir outbox;
    SmtpTransport smtpTransport(quickConfig());
    PickupTransport pickup(outbox.path());
    WatchedTransport watched(smtp ? static_cast<MailTransport&>(smtpTransport) : pickup,
                             background);
    auto handedOver = [&] { return smtp ? peer.receivedCount() : mailsIn(outbox.path()); };
    const SmtpSettings s = server(smtp ? peer.port() : 25);
    const QStringList subjects{"Birinci", "İkinci", "Üçüncü", "Dördüncü"};

    MailSession session(watched);
    SendLine line(watched);
    QCOMPARE(line.inBackground(), background);

    line.start(s, mail(subjects[0]));
    if (background) {
        QVERIFY(watched.atDot.tryAcquire(1, WaitMs));
        QCOMPARE(handedOver(), 0);
    } else {
        QCOMPARE(handedOver(), 1);
    }
    line.decide(true);
    QList<DeliveryResult> results;
    for (qsizetype i = 1; i < subjects.size(); ++i) {
        line.start(s, mail(subjects[i]));
        results << line.result();  // the one before: written down here
        line.decide(true);         // then the one just started may go
    }
    results << line.result();

    QCOMPARE(results.size(), subjects.size());
    for (const DeliveryResult& r : std::as_const(results)) QVERIFY(r.refused.isEmpty());
    QCOMPARE(smtp ? receivedSubjects(peer) : pickedUpSubjects(outbox.path()), subjects);
    // Where every send ran, and whether any mail was asked for its decision.
    const QList<std::thread::id> threads = watched.threads();
    QCOMPARE(threads.size(), subjects.size());
    for (const std::thread::id& t : threads) {
        QCOMPARE(t == std::this_thread::get_id(), !background);
        QVERIFY(t == threads.first());
    }
    QCOMPARE(watched.atDot.available(), background ? int(subjects.size()) - 1 : 0);
}

void TestSendLine::failureBeforeThePreviousIsLogged_data() {
    QTest::addColumn<QString>("then");  // what the caller does once it has seen the failure
    QTest::addColumn<QStringList>("arrived");
    QTest::newRow("goes on, lets the next one through") << "surdur-true" << QStringList{"A", "C"};
    QTest::newRow("goes on, withdraws the next one") << "surdur-false" << QStringList{"A"};
    QTest::newRow("ends the run") << "hepsiniGeriCek" << QStringList{"A"};
}

// Mail B, started while A was on the wire, fails (its only recipient refused) before the caller
// has collected and written down A. A's result is still A's; the decision the caller gives after
// writing A down belongs to B, which has failed already, never to C; and C, started after B,
// is not taken up until the caller has seen B's failure and said resume. Withdrawn by
// withdrawAll meanwhile, C never reaches the transport.
void TestSendLine::failureBeforeThePreviousIsLogged() {
    QFETCH(QString, then);
    QFETCH(QStringList, arrived);
    SmtpPeer::Options options;
    options.refuseRcpt = {QStringLiteral("red@ornek.com")};
    SmtpPeer peer(options);
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    SmtpTransport smtp(quickConfig());
    WatchedTransport watched(smtp, true);
    const SmtpSettings s = server(peer.port());
    MailSession session(watched);
    SendLine line(watched);

    line.start(s, mail(QStringLiteral("A")));
    line.decide(true);
    line.start(s, mail(QStringLiteral("B"), QStringLiteral("red@ornek.com")));
    // Both have ended on the wire before A is collected.
    QVERIFY(watched.ended.tryAcquire(2, WaitMs));

    QVERIFY(line.result().refused.isEmpty());  // A
    line.decide(true);                         // A is written down: B may go (it has failed)
    line.start(s, mail(QStringLiteral("C")));
    try {
        line.result();  // B
        QFAIL("B was refused by the server, yet its result says it went");
    } catch (const MailError& e) {
        QCOMPARE(e.kind(), MailError::Kind::RecipientRefused);
        QVERIFY2(e.text().contains(QStringLiteral("550")), qPrintable(e.text()));
    }
    // The line waits for the caller: C has not reached the transport.
    QCOMPARE(watched.sends(), 2);

    if (then == QLatin1String("hepsiniGeriCek")) {
        line.withdrawAll();
        QVERIFY_THROWS_EXCEPTION(SendWithdrawn, line.result());
        QCOMPARE(watched.sends(), 2);
    } else {
        const bool handOver = then == QLatin1String("surdur-true");
        line.resume();
        line.decide(handOver);  // C's own decision
        if (handOver)
            QVERIFY(line.result().refused.isEmpty());
        else
            QVERIFY_THROWS_EXCEPTION(SendWithdrawn, line.result());
        QCOMPARE(watched.sends(), 3);
    }
    QCOMPARE(receivedSubjects(peer), arrived);
}

void TestSendLine::withdrawnAtTheDot_data() {
    QTest::addColumn<QString>("transport");
    QTest::addColumn<bool>("all");  // withdrawAll, else decide(false)
    QTest::newRow("smtp, karar(false)") << "smtp" << false;
    QTest::newRow("smtp, hepsiniGeriCek") << "smtp" << true;
    QTest::newRow("pickup, karar(false)") << "pickup" << false;
    QTest::newRow("pickup, hepsiniGeriCek") << "pickup" << true;
}

// A mail at its point of no return is withdrawn there: the server has had its MAIL FROM, RCPT
// TO, DATA and text but never the dot, so it takes nothing (the pickup folder gets no file, not
// even a half-written one). The line takes up the next mail only once the caller has seen the
// withdrawal and said resume; that mail goes over a new connection.
void TestSendLine::withdrawnAtTheDot() {
    QFETCH(QString, transport);
    QFETCH(bool, all);
    const bool smtp = transport == QLatin1String("smtp");
    FaultPeer peer(QStringLiteral("none"));
    if (smtp) QVERIFY(peer.port() != 0);
    QTemporaryDir outbox;
    SmtpTransport smtpTransport(quickConfig());
    PickupTransport pickup(outbox.path());
    WatchedTransport watched(smtp ? static_cast<MailTransport&>(smtpTransport) : pickup, true);
    auto handedOver = [&] { return smtp ? peer.accepted() : mailsIn(outbox.path()); };
    const SmtpSettings s = server(smtp ? peer.port() : 25);
    MailSession session(watched);
    SendLine line(watched);

    line.start(s, mail(QStringLiteral("Geri çekilen")));
    QVERIFY(watched.atDot.tryAcquire(1, WaitMs));
    if (all)
        line.withdrawAll();
    else
        line.decide(false);
    QVERIFY_THROWS_EXCEPTION(SendWithdrawn, line.result());
    QCOMPARE(handedOver(), 0);
    if (!smtp) QCOMPARE(filesIn(outbox.path()), 0);
    if (smtp) {
        QCOMPARE(commandCount(peer, QStringLiteral("DATA")), 1);
        QCOMPARE(commandCount(peer, QStringLiteral("QUIT")), 0);
    }

    line.start(s, mail(QStringLiteral("Sonraki")));
    line.decide(true);
    QCOMPARE(watched.sends(), 1);
    line.resume();
    QVERIFY(line.result().refused.isEmpty());
    QCOMPARE(watched.sends(), 2);
    QCOMPARE(handedOver(), 1);
    if (smtp) QCOMPARE(peer.connections(), 2);
}

void TestSendLine::destroyedMidSend_data() {
    QTest::addColumn<QString>("fault");  // of the server
    QTest::addColumn<QString>("state");  // where the line is when it goes
    QTest::addColumn<int>("accepted");   // mails the server took
    QTest::addColumn<int>("sends");      // mails that reached the transport
    QTest::addColumn<int>("replySeconds");
    QTest::newRow("at the dot, no decision") << "none"
                                             << "dot" << 0 << 1 << 5;
    QTest::newRow("at the dot, handed over") << "none"
                                             << "dot-handed-over" << 1 << 1 << 5;
    QTest::newRow("at the dot, another one queued") << "none"
                                                    << "dot-queued" << 0 << 1 << 5;
    QTest::newRow("handed over, the server silent after the dot") << "data-silent"
                                                                  << "handed-over" << 0 << 1 << 1;
    QTest::newRow("the server silent before its greeting") << "greet-silent"
                                                           << "on-the-wire" << 0 << 1 << 1;
}

// The line goes while a send is under way: no crash, no hang. A mail without a decision is never
// handed over, a queued one never starts, and one that was handed over ends as the server
// decides (taken, or the transport's time-out): the destructor waits for it, and no longer.
void TestSendLine::destroyedMidSend() {
    QFETCH(QString, fault);
    QFETCH(QString, state);
    QFETCH(int, accepted);
    QFETCH(int, sends);
    QFETCH(int, replySeconds);
    FaultPeer peer(fault);
    QVERIFY(peer.port() != 0);
    SmtpTransport smtp(quickConfig(replySeconds));
    WatchedTransport watched(smtp, true);
    const SmtpSettings s = server(peer.port());
    MailSession session(watched);
    auto line = std::make_unique<SendLine>(watched);

    line->start(s, mail(QStringLiteral("Yarıda")));
    if (state == QLatin1String("dot-queued")) line->start(s, mail(QStringLiteral("Sırada")));
    if (state.startsWith(QLatin1String("dot"))) QVERIFY(watched.atDot.tryAcquire(1, WaitMs));
    if (state == QLatin1String("dot-handed-over") || state == QLatin1String("handed-over"))
        line->decide(true);
    if (state == QLatin1String("handed-over")) QVERIFY(watched.atDot.tryAcquire(1, WaitMs));
    if (state == QLatin1String("on-the-wire")) QVERIFY(watched.begun.tryAcquire(1, WaitMs));
    line.reset();

    // The send under way has ended: nothing is left running behind the destroyed line.
    QCOMPARE(watched.ended.available(), sends);
    QCOMPARE(watched.sends(), sends);
    QCOMPARE(peer.accepted(), accepted);
    if (state.startsWith(QLatin1String("dot")))
        QCOMPARE(commandCount(peer, QStringLiteral("DATA")), 1);
    QCOMPARE(commandCount(peer, QStringLiteral("MAIL")),
             state == QLatin1String("on-the-wire") ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestSendLine)
#include "test_send_line.moc"
