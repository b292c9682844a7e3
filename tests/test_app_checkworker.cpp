// The window's checks on the worker's thread: the console lines arrive in the order the check
// wrote them, and the window keeps serving the operator while a check waits on a mail server
// that says nothing (the tray menu's "Programı kapat" is processed at once), while closing still
// waits for that check to end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <memory>
#include <thread>

#include "app/CheckWorker.h"
#include "app/Dialogs.h"
#include "app/OnOffSwitch.h"
#include "app/TfrmMain.h"
#include "console/Console.h"
#include "data/DataModule.h"
#include "helpers/AppError.h"
#include "helpers/Clock.h"
#include "mail/PickupTransport.h"
#include "mail/RefreshTokenStore.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "support/FaultPeer.h"
#include "support/OAuthPeer.h"
#include "support/SmtpPeer.h"
#include "support/TestDatabase.h"

namespace {

class SilentDialogs final : public Dialogs {
public:
    QStringList errors;
    QStringList infos;
    bool question(QWidget*, const QString&) override { return false; }
    void information(QWidget*, const QString& text) override { infos << text; }
    void error(QWidget*, const QString& text) override { errors << text; }
};

// A mail server that takes connections and never says a word: a loopback socket that listens
// and accepts nothing. Closing it resets the connections waiting on it.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t boy = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), boy) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &boy) != 0)
            return;
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { close(); }
    quint16 port() const { return port_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

// A window over a fresh database whose checks run on a worker, as the tray program wires it.
struct Fixture {
    TestDatabase database{TestDatabase::Kind::Sqlite};
    std::unique_ptr<TDM1> dm;
    QTemporaryDir folder;
    SecretBox secrets{folder.filePath(QStringLiteral("zorirederer.key"))};
    std::unique_ptr<SettingsStore> store;
    PickupTransport testTransport{folder.filePath(QStringLiteral("outbox"))};
    SystemClock clock;
    Console console{clock};
    SilentDialogs dialogs;
    std::unique_ptr<TfrmMain> w;
    std::unique_ptr<CheckWorker> worker;

    bool setUp(quint16 port, int replyTimeout, const std::function<void(SettingsRecord&)>& configure = {},
             std::shared_ptr<RefreshTokenStore> tokens = {}) {
        dm = database.open();
        if (!dm) return false;
        store = std::make_unique<SettingsStore>(*dm, secrets);
        store->AyarlariGetir();
        SettingsRecord record = store->record();
        record.msj_ePostaAcik = true;
        record.msj_ePostaSunucuAdi = QStringLiteral("127.0.0.1");
        record.msj_ePostaSunucuPort = port;
        record.msj_ePostaHesapAdi = QStringLiteral("gonderen@ornek-gumruk.com.tr");
        if (configure) configure(record);
        store->AyarlariKaydet(record);
        MailConfig mail;
        mail.connectTimeout = replyTimeout;
        mail.replyTimeout = replyTimeout;
        w = std::make_unique<TfrmMain>(*dm, console, *store, testTransport, clock);
        w->setDialogs(dialogs);
        worker = std::make_unique<CheckWorker>(dm->config(), mail, console, clock, folder.path());
        worker->setRefreshTokenStore(std::move(tokens));
        w->setCheckWorker(*worker);
        w->FormCreate();
        return true;
    }
    void enqueue(int count) {
        for (int i = 1; i <= count; ++i)
            dm->exec(QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, "
                                    "MESAJTIPI, KONU, MESAJ) VALUES (0, ?, 1, 1, ?, 'ileti')"),
                     {QStringLiteral("alici%1@ornek.com.tr").arg(i),
                      QStringLiteral("Bildirim %1").arg(i)});
    }
    // The countdown reaches zero now.
    void startCheck() {
        w->cycle().setRemaining(1000);
        w->cycle().Timer2Timer();
    }
    int leftInQueue() const {
        return dm->readAll(QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE"))
            .first()
            .value(0)
            .toInt();
    }
    QStringList messages(qsizetype first = 0) const {
        QStringList out;
        const auto& lines = console.lines();
        for (qsizetype i = first; i < lines.size(); ++i) {
            const QString& m = lines.at(i).text;
            out << m.mid(m.indexOf(QStringLiteral("> ")) + 2);
        }
        return out;
    }
};

}  // namespace

class TestCheckWorker : public QObject {
    Q_OBJECT

private slots:
    void linesArriveInOrder() {
        SmtpPeer peer;
        QVERIFY2(peer.ok(), qPrintable(peer.error()));
        Fixture o;
        QVERIFY(o.setUp(peer.port(), 30));
        const int count = 12;
        o.enqueue(count);
        const qsizetype first = o.console.lines().size();

        o.startCheck();
        QVERIFY(o.w->cycle().checkRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!o.w->cycle().checkRunning(), 120000);

        QStringList expected{QStringLiteral("Son bir saatte giden mesaj sayısı: 0"),
                             QStringLiteral("Mail gönderimleri kontrol ediliyor.")};
        for (int i = 1; i <= count; ++i)
            expected << QStringLiteral(
                            "alici%1@ornek.com.tr adres(ler)ine (Bildirim %1) konulu mesaj "
                            "gönderildi.")
                            .arg(i);
        expected << QStringLiteral("İşlemler tamamlandı.");
        QCOMPARE(o.messages(first), expected);
        QCOMPARE(peer.received().size(), count);
        QCOMPARE(o.leftInQueue(), 0);
        // The countdown starts again after the check, from the full interval.
        QVERIFY(o.w->cycle().countdownRunning());
        QCOMPARE(o.w->cycle().KalanZaman(), o.w->cycle().KontrolSure());
        QVERIFY(!o.w->cycle().stopped());
    }

    void windowRespondsDuringCheck() {
        SilentServer server;
        QVERIFY(server.port() != 0);
        Fixture o;
        // The check ends only when the server is closed: its reply time is far beyond the test.
        QVERIFY(o.setUp(server.port(), 600));
        o.enqueue(1);
        const qsizetype first = o.console.lines().size();
        o.startCheck();

        // The switch and the tray menu's quit go through the window's event loop while the
        // check waits on the silent server.
        struct QuitWatcher : QObject {
            bool seen = false;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Quit) seen = true;
                return false;
            }
        } watcher;
        qApp->installEventFilter(&watcher);
        bool switchDuringCheck = false;
        bool closeDuringCheck = false;
        QObject guard;
        QTimer::singleShot(0, &guard, [&] {
            o.w->findChild<OnOffSwitch*>(QStringLiteral("AdvSmoothSlider1"))->click();
            switchDuringCheck = o.w->cycle().checkRunning();
        });
        QTimer::singleShot(0, &guard, [&] {
            closeDuringCheck = o.w->cycle().checkRunning();
            o.w->PopupMenu1()->findChild<QAction*>(QStringLiteral("Programkapat1"))->trigger();
            if (!watcher.seen) QCoreApplication::exit(7);
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        qApp->removeEventFilter(&watcher);
        QVERIFY(switchDuringCheck);
        QVERIFY(!o.w->cycle().switchedOn());
        QVERIFY(closeDuringCheck);
        QVERIFY(o.w->cycle().checkRunning());
        QVERIFY(!o.w->TrayIcon1()->isVisible());

        // Closing waits for the check: the server goes away while the worker is being
        // destroyed, and only then does the check end, with its lines complete.
        std::thread closer([&server] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            server.close();
        });
        o.worker.reset();
        closer.join();
        QCoreApplication::sendPostedEvents();
        const QStringList lines = o.messages(first);
        QVERIFY2(lines.size() >= 4, qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(lines.at(0), QStringLiteral("Son bir saatte giden mesaj sayısı: 0"));
        QCOMPARE(lines.at(1), QStringLiteral("Mail gönderimleri kontrol ediliyor."));
        QVERIFY2(lines.at(2).startsWith(
                     QStringLiteral("HATA: ePosta sunucusu (127.0.0.1:%1) kullanılamıyor")
                         .arg(server.port())),
                 qPrintable(lines.at(2)));
        QCOMPARE(lines.last(), QStringLiteral("İşlemler tamamlandı."));
        // Nothing went out, so the row waits for the next check.
        QCOMPARE(o.leftInQueue(), 1);
    }

    // The test mail goes from the worker too: while it waits on a silent server the window's
    // event loop runs and the button stays disabled; the failure then reaches the console.
    void testMailDoesNotBlockWindow() {
        SilentServer server;
        QVERIFY(server.port() != 0);
        Fixture o;
        QVERIFY(o.setUp(server.port(), 600));
        o.w->findChild<QLineEdit*>(QStringLiteral("EditePostaTestAdres"))
            ->setText(QStringLiteral("test@ornek.com.tr"));
        auto* button = o.w->findChild<QPushButton*>(QStringLiteral("BitBtn3"));
        const qsizetype first = o.console.lines().size();

        button->click();
        QVERIFY(!button->isEnabled());
        bool loopTurned = false;
        bool closedDuringTest = false;
        QTimer::singleShot(0, o.w.get(), [&] {
            loopTurned = true;
            closedDuringTest = !button->isEnabled();
            server.close();
        });
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 60000);
        QVERIFY(loopTurned);
        QVERIFY(closedDuringTest);
        const QStringList lines = o.messages(first);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("HATA: ")),
                 qPrintable(lines.first()));
        QVERIFY(o.dialogs.infos.isEmpty());
    }

    void testMailGoesFromWorker() {
        SmtpPeer peer;
        QVERIFY2(peer.ok(), qPrintable(peer.error()));
        Fixture o;
        QVERIFY(o.setUp(peer.port(), 30));
        o.w->findChild<QLineEdit*>(QStringLiteral("EditePostaTestAdres"))
            ->setText(QStringLiteral("test@ornek.com.tr"));
        auto* button = o.w->findChild<QPushButton*>(QStringLiteral("BitBtn3"));
        const qsizetype first = o.console.lines().size();
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 60000);
        QCOMPARE(peer.received().size(), 1);
        QCOMPARE(o.messages(first),
                 QStringList{QStringLiteral("test@ornek.com.tr kullanıcısına TEST ePostası "
                                            "gönderildi ")});
        QCOMPARE(o.dialogs.infos, QStringList{QStringLiteral("Test mesajı gönderilmiştir.")});
        // The window's own transport (a pickup folder here) was not used.
        QVERIFY(QDir(o.folder.filePath(QStringLiteral("outbox"))).isEmpty());
    }

    // The tray program with a person's OAuth2 sign-in: the check on the worker sends the queue
    // with a token from the refresh token of the settings row, writes the rotated one back, and
    // the test mail takes the same way.
    void oauthFromTheTray() {
        const QString firstToken = QStringLiteral("rt-tepsi-9d2e41c0aa");
        OAuthPeer provider(QJsonObject{{QStringLiteral("refresh_tokens"), QJsonArray{firstToken}}});
        QVERIFY(provider.ok());
        FaultPeer server(QStringLiteral("xoauth2"));
        QVERIFY(
            server.setBearer(provider.tokenFile(), QStringLiteral("gonderen@ornek-gumruk.com.tr")));
        Fixture o;
        auto oauth = [&](SettingsRecord& r) {
            r.oauth.method = QString::fromLatin1(OAuthSettings::kOAuth2);
            r.oauth.grant = QString::fromLatin1(OAuthSettings::kRefreshToken);
            r.oauth.tokenUrl = provider.url(QStringLiteral("token"));
            r.oauth.clientId = QString::fromLatin1(OAuthPeer::kClientId);
        };
        QVERIFY(o.setUp(
            server.port(), 10, oauth,
            std::make_shared<SettingsRowTokenStore>(
                o.database.config(), o.folder.filePath(QStringLiteral("zorirederer.key")))));
        o.store->storeRefreshToken(firstToken);
        o.enqueue(2);
        o.startCheck();
        QTRY_COMPARE_WITH_TIMEOUT(o.leftInQueue(), 0, 60000);
        QCOMPARE(server.accepted(), 2);

        o.w->findChild<QLineEdit*>(QStringLiteral("EditePostaTestAdres"))
            ->setText(QStringLiteral("test@ornek.com.tr"));
        auto* button = o.w->findChild<QPushButton*>(QStringLiteral("BitBtn3"));
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 60000);
        QCOMPARE(server.accepted(), 3);
        // One token for the check and the test mail after it; its refresh rotated the token in
        // the row.
        QCOMPARE(provider.requests(), QStringList{QStringLiteral("refresh_token ok")});
        SettingsStore readBack(*o.dm, o.secrets);
        readBack.AyarlariGetir();
        QCOMPARE(provider.goodRefreshTokens(), QStringList{readBack.record().oauth.refreshToken});
        for (const QString& row : o.messages())
            QVERIFY2(!row.contains(firstToken) && !row.contains(QStringLiteral("at-")),
                     qPrintable(row));
    }

    // A check that fails on the worker's thread shows as before: the red line, the failing
    // state on the countdown and the tray, and one box.
    void errorReachesWindow() {
        Fixture o;
        QVERIFY(o.setUp(SmtpPeer::closedPort(), 30));
        o.dm->exec(QStringLiteral("DROP TABLE EPOSTAQUE"));
        const qsizetype first = o.console.lines().size();
        o.startCheck();
        QTRY_VERIFY_WITH_TIMEOUT(!o.w->cycle().checkRunning(), 120000);

        QVERIFY(o.w->cycle().stopped());
        QVERIFY2(o.w->cycle().stopReason().startsWith(
                     QStringLiteral("Giden e-posta kuyruğu (EPOSTAQUE) okunamadı!")),
                 qPrintable(o.w->cycle().stopReason()));
        // What to look at comes after the database's words.
        QVERIFY2(o.w->cycle().stopReason().endsWith(
                     AppError::whatToCheck(AppError::Kind::Database)),
                 qPrintable(o.w->cycle().stopReason()));
        // The line says that the check failed and when the next try comes.
        static const QRegularExpression row(
            QStringLiteral("^HATA: Kontrol yapılamadı; \\d\\d:\\d\\d'(de|da|te|ta) yeniden "
                           "denenecek: (.*)$"));
        const QRegularExpressionMatch m = row.match(o.messages(first).last());
        QVERIFY2(m.hasMatch(), qPrintable(o.messages(first).last()));
        QCOMPARE(m.captured(2), o.w->cycle().stopReason());
        QCOMPARE(o.dialogs.errors.size(), 1);
        QVERIFY2(o.dialogs.errors.first().startsWith(QStringLiteral("Kontrol yapılamadı; ")),
                 qPrintable(o.dialogs.errors.first()));
        QVERIFY(o.dialogs.errors.first().endsWith(QStringLiteral(" yeniden denenecek.\n\n") +
                                                     o.w->cycle().stopReason()));
        // The box comes once the check's end is shown: "Şimdi kontrol et" is back already.
        QVERIFY(o.w->findChild<QToolButton*>(QStringLiteral("CheckNowButton"))->isEnabled());
        QVERIFY(o.w->TrayIcon1()->toolTip().contains(QStringLiteral("Son kontrol yapılamadı: ")));
        QVERIFY(o.w->cycle().countdownRunning());
    }

    // The error crosses from the worker's thread with its kind, not as a text: the window's
    // box gets the database's error as the program's own, with its text and its reason.
    void errorKindReachesWindow() {
        Fixture o;
        QVERIFY(o.setUp(SmtpPeer::closedPort(), 30));
        o.dm->exec(QStringLiteral("DROP TABLE EPOSTAQUE"));
        QSignalSpy boxes(&o.w->cycle(), &CheckCycle::checkFailed);
        o.startCheck();
        QTRY_VERIFY_WITH_TIMEOUT(!o.w->cycle().checkRunning(), 120000);

        QCOMPARE(boxes.size(), 1);
        const auto failure = qvariant_cast<CheckFailure>(boxes.first().at(0));
        QVERIFY(failure.error.has_value());
        QCOMPARE(failure.kind(), std::optional<AppError::Kind>(AppError::Kind::Database));
        QCOMPARE(failure.error->exitCode(), ExitCode::WorkFailed);
        QVERIFY2(failure.error->text().startsWith(
                     QStringLiteral("Giden e-posta kuyruğu (EPOSTAQUE) okunamadı!")),
                 qPrintable(failure.error->text()));
        QCOMPARE(failure.reason, o.w->cycle().stopReason());
    }

    // The settings tab's load and save read and write the row on the worker's thread: with
    // the window's own connection closed they still work, and the operator sees the same
    // lines and boxes, in the same order, as when the window did it itself; a save the row
    // does not take shows the error and nothing that looks saved.
    void settingsLoadAndSaveOnWorker() {
        Fixture o;
        QVERIFY(o.setUp(SmtpPeer::closedPort(), 30));
        o.dm->DataModuleDestroy();
        QVERIFY(!o.dm->isOpen());
        o.w->findChild<QLineEdit*>(QStringLiteral("EditePostaSunucuAdi"))
            ->setText(QStringLiteral("smtp.ornek-gumruk.com.tr"));
        o.w->findChild<QLineEdit*>(QStringLiteral("EditSaatlikMailAdet"))
            ->setText(QStringLiteral("x"));
        auto* logAndDelete = o.w->findChild<QPushButton*>(QStringLiteral("BitBtn2"));
        qsizetype first = o.console.lines().size();

        logAndDelete->click();
        // The input that does not read shows its default at once; the record is the new one
        // from now on, while the row is still being written.
        QCOMPARE(o.w->hourlyCapText(), QStringLiteral("80"));
        QCOMPARE(o.store->record().msj_ePostaSunucuAdi, QStringLiteral("smtp.ornek-gumruk.com.tr"));
        QVERIFY(!logAndDelete->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(logAndDelete->isEnabled(), 60000);
        QCOMPARE(o.messages(first), QStringList{QStringLiteral("Ayarlar kaydedildi.")});
        QCOMPARE(o.dialogs.infos, QStringList{QStringLiteral("Ayarlar kaydedilmiştir.")});
        QVERIFY(o.dialogs.errors.isEmpty());

        // The row holds it: a connection of its own reads it, and so does the window's next
        // load, through the worker.
        std::unique_ptr<TDM1> other = o.database.connectOnly();
        QVERIFY(other);
        QCOMPARE(other->readAll(QStringLiteral("SELECT EPOSTASUNUCUADI FROM MESAJAYAR"))
                     .first()
                     .value(0)
                     .toString(),
                 QStringLiteral("smtp.ornek-gumruk.com.tr"));
        o.w->findChild<QLineEdit*>(QStringLiteral("EditePostaSunucuAdi"))->clear();
        o.w->FormCreate();
        QCOMPARE(o.w->hostText(), QStringLiteral("smtp.ornek-gumruk.com.tr"));
        QVERIFY(!o.dm->isOpen());

        // The row cannot be written: the red line and the error box, nothing that looks saved.
        other->exec(QStringLiteral("DROP TABLE MESAJAYAR"));
        first = o.console.lines().size();
        logAndDelete->click();
        QTRY_VERIFY_WITH_TIMEOUT(logAndDelete->isEnabled(), 60000);
        const QStringList lines = o.messages(first);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("HATA: Ayarlar kaydedilemedi: ")),
                 qPrintable(lines.first()));
        QCOMPARE(o.console.lines().last().colour, Renk::Red);
        QCOMPARE(o.dialogs.errors.size(), 1);
        QVERIFY(o.dialogs.errors.first().startsWith(QStringLiteral("Ayarlar kaydedilemedi.")));
        QCOMPARE(o.dialogs.infos.size(), 1);

        // And a load that fails says why, with the error's kind.
        bool thrown = false;
        try {
            o.w->FormCreate();
        } catch (const AppError& e) {
            thrown = true;
            QCOMPARE(e.kind(), AppError::Kind::Database);
        }
        QVERIFY(thrown);
    }
};

QTEST_MAIN(TestCheckWorker)
#include "test_app_checkworker.moc"
