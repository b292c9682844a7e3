// The service with its web console, as a browser and a monitoring system meet it: the lines the
// service prints reach /api/konsol, a check asked for from the browser runs in the service and
// shows in /api/durum and /metrics, the switch acts on the service, and a console that cannot
// listen keeps the service from starting.
#include <signal.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>

#include "data/SettingsTable.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "support/TestDatabase.h"
#include "test_cli_process.h"

namespace {

// Written into the ini as metrics_token and sent as a Bearer token to /metrics.
const QByteArray Token = "izleme-anahtari-7f3a";
// Given to --web-user on standard input, then used by Browser::login for the same user.
const QByteArray UserPassword = "uzun bir parola";

// status stays 0 when the reply carries no HTTP status, for example when the 30-second wait ran
// out first.
struct Answer {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    // Case-insensitive lookup that returns the first matching header, or an empty array when none
    // matches.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
        return {};
    }
};

// Keeps the session cookie and CSRF token between requests, as a page would. login must succeed
// before calls that need a session.
class Browser {
public:
    explicit Browser(quint16 port) : base_(QStringLiteral("http://127.0.0.1:%1").arg(port)) {}

    Answer send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                const QByteArray& bearer = {}) {
        QNetworkRequest request(QUrl(base_ + path));
        // The cookie is sent only once login has captured one. The CSRF header goes only on POST
        // and only when a token is held.
        if (!cookie.isEmpty()) request.setRawHeader("Cookie", "zr_oturum=" + cookie);
        if (!bearer.isEmpty()) request.setRawHeader("Authorization", "Bearer " + bearer);
        if (method == "POST") {
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            if (!csrf.isEmpty()) request.setRawHeader("X-CSRF-Token", csrf);
        }
        // sendCustomRequest lets GET and POST share one path, with the method given as raw bytes.
        QNetworkReply* reply = manager_.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Caps the wait at 30 seconds. If the reply has not finished by then, the answer is read
        // from the unfinished reply.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.headers = reply->rawHeaderPairs();
        reply->deleteLater();
        return answer;
    }

    bool login(const QString& user) {
        const Answer answer = send("POST", QStringLiteral("/api/giris"),
                                   QJsonDocument(QJsonObject{{QStringLiteral("user"), user},
                                                             {QStringLiteral("password"),
                                                              QString::fromUtf8(UserPassword)}})
                                       .toJson(QJsonDocument::Compact));
        if (answer.status != 200) return false;
        // Keeps the part of Set-Cookie before the first ';' and drops the "zr_oturum=" prefix.
        // Example: "zr_oturum=abc; HttpOnly" gives "abc". This relies on the cookie name coming
        // first.
        cookie = answer.header("Set-Cookie").split(';').value(0).mid(qstrlen("zr_oturum="));
        // The CSRF token comes from the JSON body of the login answer, not from a header.
        csrf = answer.json().value(QStringLiteral("csrf")).toString().toLatin1();
        return !cookie.isEmpty();
    }

    // The console's lines after seq, as the page polls for them.
    QJsonArray linesAfter(qint64 seq) {
        return send("GET", QStringLiteral("/api/konsol?sonra=%1").arg(seq))
            .json()
            .value(QStringLiteral("lines"))
            .toArray();
    }

    QByteArray cookie;
    QByteArray csrf;

private:
    QString base_;
    QNetworkAccessManager manager_;
};

// Takes the "text" field of each console line object, in order.
QStringList texts(const QJsonArray& lines) {
    QStringList out;
    for (const QJsonValue& line : lines)
        out << line.toObject().value(QStringLiteral("text")).toString();
    return out;
}

}  // namespace

class TestCliWebLive : public QObject {
    Q_OBJECT

private slots:
    void serviceServesItsOwnConsole();
    void consoleThatCannotListenStopsTheStart();
};

void TestCliWebLive::serviceServesItsOwnConsole() {
    TestDatabase database(TestDatabase::Kind::Sqlite);
    QTemporaryDir work;
    const QString ini = work.filePath(QStringLiteral("zorirederer.ini"));
    const QByteArray text = "[database]\ndriver=sqlite\npath=" + database.config().path.toUtf8() +
                            "\n[mail]\ntransport=pickup\npickup_dir=outbox\n[paths]\nwork_dir=.\n"
                            "[web]\nlisten=127.0.0.1:0\nmetrics_token=" +
                            Token + "\n";
    QVERIFY(cli::writeIni(ini, text));
    {
        auto dm = database.open();
        QVERIFY(dm);
        SecretBox secrets(SecretBox::keyFileFor(ini));
        SettingsStore settings(*dm, secrets);
        settings.AyarlariGetir();
        SettingsRecord record = settings.record();
        // Sending is on, with a 45-minute interval and one queued mail. The scheduled check cannot
        // fall within the test, so a sent mail can only come from the browser's request.
        record.msj_ePostaAcik = true;
        record.msj_KontrolDakikaAraligi = 45;
        settings.AyarlariKaydet(record);
        dm->exec(QStringLiteral(
            "INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, MESAJTIPI, KONU, MESAJ) "
            "VALUES (0, 'alici@ornek.com.tr', 1, 1, 'Bekleyen', 'ileti')"));
    }
    const QProcessEnvironment env = cli::environment(work.path());
    QProcess addUser;
    addUser.setProcessEnvironment(env);
    addUser.start(cli::binary(),
                  {QStringLiteral("--web-user"), QStringLiteral("ayse"), QStringLiteral("--role"),
                   QStringLiteral("yonetici"), QStringLiteral("--config"), ini});
    // The password is written to standard input and the channel closed, so the command sees the
    // end of its input.
    addUser.write(UserPassword + "\n");
    addUser.closeWriteChannel();
    QVERIFY(addUser.waitForFinished(60000));
    QCOMPARE(addUser.exitCode(), 0);

    QProcess service;
    service.setProcessEnvironment(env);
    service.start(cli::binary(), {QStringLiteral("--headless"), QStringLiteral("--config"), ini});
    QVERIFY(service.waitForStarted(30000));
    QByteArray out;
    const QString startLine = QStringLiteral("ZorirEderer hizmet olarak başladı.");
    // Reads until the start line appears, or until a 60-second wait brings no more output.
    while (!QString::fromUtf8(out).contains(startLine) && service.waitForReadyRead(60000))
        out += service.readAllStandardOutput();
    QVERIFY2(QString::fromUtf8(out).contains(startLine), out + service.readAllStandardError());
    const QRegularExpressionMatch opened =
        QRegularExpression(QStringLiteral("Web konsolu http://127\\.0\\.0\\.1:(\\d+) adresinde"))
            .match(QString::fromUtf8(out));
    QVERIFY2(opened.hasMatch(), out.constData());
    Browser browser(quint16(opened.captured(1).toUInt()));
    // If a QVERIFY returns early, the guard sends SIGTERM so the service does not outlive the
    // test. It is dismissed before the checked stop at the end.
    auto stop = qScopeGuard([&] {
        ::kill(pid_t(service.processId()), SIGTERM);
        service.waitForFinished(60000);
    });

    // Monitoring with the token, before anyone logged in: the service, no check yet.
    Answer metrics = browser.send("GET", QStringLiteral("/metrics"), {}, Token);
    // Only the token is sent here; no one has logged in yet.
    QCOMPARE(metrics.status, 200);
    QVERIFY(metrics.body.contains("zorirederer_info{program=\"hizmet\""));
    // The ok-check counter is 0 because no check has run yet.
    QVERIFY(metrics.body.contains("zorirederer_checks_total{outcome=\"ok\"} 0\n"));
    // /saglik is asked with neither cookie nor token.
    QCOMPARE(browser.send("GET", QStringLiteral("/saglik")).status, 200);

    // The page's console holds what the service printed, in the same words.
    QVERIFY(browser.login(QStringLiteral("ayse")));
    // seq 0 fetches every line the console holds so far.
    QJsonArray lines = browser.linesAfter(0);
    QStringList printed;
    QCOMPARE(cli::consoleTexts(out, printed), QString());
    QStringList served;
    for (const QString& line : texts(lines))
        served << line.mid(line.indexOf(QStringLiteral("> ")) + 2);
    // Every printed line must be served. The served list may hold more.
    for (const QString& line : printed) QVERIFY2(served.contains(line), qPrintable(line));
    // The seq of the last line is where later polls start. It is read as a double because JSON
    // numbers are doubles.
    qint64 last = qint64(lines.last().toObject().value(QStringLiteral("seq")).toDouble());

    // "Şimdi kontrol et" from the browser: the service checks, the mail goes, the page shows it.
    Answer now = browser.send("POST", QStringLiteral("/api/simdi-kontrol"), "{}");
    QCOMPARE(now.status, 200);
    QCOMPARE(now.json().value(QStringLiteral("started")), QJsonValue(true));
    QStringList after;
    // The comma expression appends each poll's lines to after, then tests the joined text.
    // Repeated polls may add the same lines again; only containment is checked.
    QTRY_VERIFY_WITH_TIMEOUT(
        (after << texts(browser.linesAfter(last)),
         after.join(QLatin1Char('\n')).contains(QStringLiteral("İşlemler tamamlandı."))),
        30000);
    QVERIFY(after.join(QLatin1Char('\n'))
                .contains(QStringLiteral("Web: ayse@127.0.0.1 şimdi kontrol istedi.")));
    // The check requested from the browser must show up as the last check with outcome "ok".
    QTRY_COMPARE_WITH_TIMEOUT(browser.send("GET", QStringLiteral("/api/durum"))
                                  .json()
                                  .value(QStringLiteral("last_check"))
                                  .toObject()
                                  .value(QStringLiteral("outcome"))
                                  .toString(),
                              QStringLiteral("ok"), 30000);
    metrics = browser.send("GET", QStringLiteral("/metrics"), {}, Token);
    // The queued mail is counted as sent, and the queue length drops from 1 to 0.
    QVERIFY2(metrics.body.contains("zorirederer_mails_sent_total{kind=\"queue\"} 1\n"),
             metrics.body.constData());
    QVERIFY(metrics.body.contains("zorirederer_queue_length 0\n"));

    // The switch acts on the service.
    QCOMPARE(browser.send("POST", QStringLiteral("/api/anahtar"), "{\"on\": false}").status, 200);
    // The switch is polled through /api/durum until switched_on reads false.
    QTRY_COMPARE_WITH_TIMEOUT(browser.send("GET", QStringLiteral("/api/durum"))
                                  .json()
                                  .value(QStringLiteral("switched_on")),
                              QJsonValue(false), 30000);
    // The stop below is checked by hand, so the guard must not signal a second time.
    stop.dismiss();
    ::kill(pid_t(service.processId()), SIGTERM);
    QVERIFY(service.waitForFinished(60000));
    // Output printed after the switch is read only once the process has ended, so the switch-off
    // line can be found.
    out += service.readAllStandardOutput();
    QCOMPARE(service.exitCode(), 0);
    QVERIFY(
        QString::fromUtf8(out).contains(QStringLiteral("Web: ayse@127.0.0.1 anahtarı kapattı.")));
}

// A listen address that is not one: the service says why and ends with the settings' exit code
// before it checks anything.
void TestCliWebLive::consoleThatCannotListenStopsTheStart() {
    TestDatabase database(TestDatabase::Kind::Sqlite);
    QVERIFY(database.open());
    QTemporaryDir work;
    const QString ini = work.filePath(QStringLiteral("zorirederer.ini"));
    // The listen address is not loopback and the ini sets no tls_cert. The error text is expected
    // to name tls_cert.
    QVERIFY(
        cli::writeIni(ini, "[database]\ndriver=sqlite\npath=" + database.config().path.toUtf8() +
                               "\n[mail]\ntransport=pickup\npickup_dir=outbox\n[web]\n"
                               "listen=192.0.2.1:8443\n"));
    const cli::Result r = cli::run({QStringLiteral("--headless"), QStringLiteral("--config"), ini},
                                   cli::environment(work.path()), QString(), 60000);
    QVERIFY2(r.finished, r.describe());
    // The exit code must equal the one for ExitCode::BadSettings.
    QCOMPARE(r.exitCode, exitStatus(ExitCode::BadSettings));
    QVERIFY2(r.errText().contains(QStringLiteral("tls_cert")), r.describe());
    // The start line never appears, so the service ends before starting its work.
    QVERIFY2(!r.outText().contains(QStringLiteral("hizmet olarak başladı")), r.describe());
}

QTEST_GUILESS_MAIN(TestCliWebLive)
#include "test_cli_web_live.moc"
