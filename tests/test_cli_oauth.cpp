// The program end to end with an OAuth2 login: a check (--once, as the service runs it) sends
// the queue and the due notices through an SMTP server that takes only XOAUTH2 with tokens of
// the loopback provider, on both grants; a revoked refresh token keeps every row; --oauth-login
// signs in with the device flow and stores the refresh token, which the test mail then uses.
// No run prints a secret or a token.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "demo/DemoData.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "support/FaultPeer.h"
#include "support/OAuthPeer.h"
#include "support/TestDatabase.h"
#include "test_cli_process.h"

namespace {

// Both the account in the settings row and the user the server's bearer check is given, so a token
// is only taken when the two agree.
const QString kUser = QStringLiteral("gonderen@ornek-gumruk.com.tr");
// The provider starts out knowing this refresh token, and the refresh grant stores it in the row.
// It stays in every secret list, even after rotation has retired it, so no output may show it.
const QString kFirstRefresh = QStringLiteral("rt-ilk-anahtar-5e0c2b7d91");

// Meant for one-value queries such as COUNT(*): it reads the first column of the first row through
// SqlValue::integer.
int count(const TDM1& dm, const QString& sql) {
    return int(SqlValue::integer(dm.readAll(sql).first().value(0)));
}

// A settings file for the database and the settings row that sends through `server` with an
// OAuth2 login at `provider`.
struct Setup {
    // Each Setup gets its own SQLite database and working directory. The open connection in dm
    // lives as long as the Setup, so tests can count rows between runs of the program.
    TestDatabase db{TestDatabase::Kind::Sqlite};
    QTemporaryDir work;
    QString ini;
    std::unique_ptr<TDM1> dm;

    // The order matters: the settings file first, then the database, then the server settings with
    // an empty password. The OAuth fields are laid over that row and saved, and only then is the
    // refresh token stored. It returns false only if the settings file or the database fails, so
    // the caller's QVERIFY stops there.
    bool prepare(const FaultPeer& server, const OAuthPeer& provider, const QString& grant,
                 const QString& refreshToken) {
        ini = work.filePath(QStringLiteral("zorirederer.ini"));
        if (!cli::writeIni(ini, "[database]\ndriver=sqlite\npath=" + db.config().path.toUtf8() +
                                    "\n[mail]\ntransport=smtp\nconnect_timeout=5\n"
                                    "reply_timeout=5\n[paths]\nwork_dir=.\n"))
            return false;
        dm = db.open();
        if (!dm) return false;
        saveFaultPeerSettings(*dm, ini, server.port(), QString());
        // The key file is derived from the settings file's path, the same way refreshTokenInRow
        // derives it, so the stored token can be read back.
        SecretBox box(SecretBox::keyFileFor(ini));
        SettingsStore store(*dm, box);
        store.AyarlariGetir();
        SettingsRecord r = store.record();
        r.msj_ePostaHesapAdi = kUser;
        r.oauth.method = QString::fromLatin1(OAuthSettings::kOAuth2);
        r.oauth.grant = grant;
        r.oauth.tokenUrl = provider.url(QStringLiteral("token"));
        r.oauth.deviceUrl = provider.url(QStringLiteral("device"));
        r.oauth.clientId = QString::fromLatin1(OAuthPeer::kClientId);
        // Only the client-credentials grant carries a client secret. On the refresh grant, the
        // stored refresh token is what gets a token.
        if (grant == QLatin1String(OAuthSettings::kClientCredentials))
            r.oauth.clientSecret = QString::fromLatin1(OAuthPeer::kClientSecret);
        r.oauth.scope = QStringLiteral("https://outlook.office365.com/.default");
        store.AyarlariKaydet(r);
        // Skipped for an empty token: the client-credentials and device-flow tests start with no
        // refresh token in the row.
        if (!refreshToken.isEmpty()) store.storeRefreshToken(refreshToken);
        return true;
    }

    // Numbering starts at 1 on every call, so a later queue(1) adds a second "Kuyruk 1" row beside
    // any left from before.
    void queue(int rows) {
        for (int i = 1; i <= rows; ++i)
            dm->exec(QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, "
                                    "MESAJTIPI, KONU, MESAJ) VALUES (0, ?, 1, 1, ?, 'ileti')"),
                     {QStringLiteral("alici%1@ornek.com.tr").arg(i),
                      QStringLiteral("Kuyruk %1").arg(i)});
    }

    // Reads the first MAIL settings row and opens it with the key file that prepare used.
    QString refreshTokenInRow() const {
        SecretBox box(SecretBox::keyFileFor(ini));
        return box.reveal(
            SqlValue::text(dm->readAll(QStringLiteral("SELECT OAUTHREFRESHTOKEN FROM MESAJAYAR"))
                               .first()
                               .value(0)));
    }

    // Every run gets this setup's settings file, the environment built for its work directory, and
    // that directory as its working directory.
    cli::Result run(const QStringList& args) const {
        return cli::run(args + QStringList{QStringLiteral("--config"), ini},
                        cli::environment(work.path()), work.path());
    }
};

// Every token the provider issued, every refresh token, the client secret.
QStringList secretsOf(const OAuthPeer& provider, const QStringList& more = {}) {
    // Gathers the extra strings given, the client secret, the refresh tokens the provider still
    // takes, and the keys of its token file. If that file cannot be opened, the list holds only
    // the rest.
    QStringList out = more;
    out << QString::fromLatin1(OAuthPeer::kClientSecret) << provider.goodRefreshTokens();
    QFile f(provider.tokenFile());
    if (f.open(QIODevice::ReadOnly)) out << QJsonDocument::fromJson(f.readAll()).object().keys();
    return out;
}

// Searches stdout and stderr together. Empty strings are skipped because every text contains one.
// A failed QVERIFY2 returns only from this helper, so the calling test goes on.
void verifyNoSecret(const cli::Result& r, const QStringList& secrets) {
    const QString all = r.outText() + r.errText();
    for (const QString& s : secrets)
        if (!s.isEmpty()) QVERIFY2(!all.contains(s), qPrintable("a secret in the output: " + s));
}

}  // namespace

class TestCliOAuth : public QObject {
    Q_OBJECT
private slots:
    void queueAndNoticesGoOut_data();
    void queueAndNoticesGoOut();
    void revokedRefreshTokenKeepsEveryRow();
    void oauthLoginWithTheDeviceFlow();
    void oauthLoginNeedsTheRefreshGrant();
};

void TestCliOAuth::queueAndNoticesGoOut_data() {
    QTest::addColumn<QString>("grant");
    QTest::newRow("client credentials (a service)") << OAuthSettings::kClientCredentials;
    QTest::newRow("refresh token (a person's sign-in)") << OAuthSettings::kRefreshToken;
}

void TestCliOAuth::queueAndNoticesGoOut() {
    QFETCH(QString, grant);
    const bool refresh = grant == QLatin1String(OAuthSettings::kRefreshToken);
    // The provider knows kFirstRefresh from the start; the refresh-grant row is seeded with it.
    OAuthPeer provider(QJsonObject{{QStringLiteral("refresh_tokens"), QJsonArray{kFirstRefresh}}});
    QVERIFY(provider.ok());
    FaultPeer server(QStringLiteral("xoauth2"));
    // The server checks XOAUTH2 logins against the provider's token file, for kUser only.
    QVERIFY(server.setBearer(provider.tokenFile(), kUser));
    Setup s;
    QVERIFY(s.prepare(server, provider, grant, refresh ? kFirstRefresh : QString()));
    // Sample data dated today gives the check notices to send besides the three queued rows, which
    // is why more than three mails are logged.
    DemoData::loadSample(*s.dm, QDate::currentDate());
    s.queue(3);

    // Two checks, with one more row queued after each so the second check also has something to
    // send. The request count matching the check number shows one token fetch per check.
    for (int check = 1; check <= 2; ++check) {
        const cli::Result r = s.run({QStringLiteral("--once")});
        QVERIFY2(r.finished && r.exitCode == 0, r.describe());
        // Rebuilt after every run, so tokens issued during that run are covered as well.
        verifyNoSecret(r, secretsOf(provider, {kFirstRefresh}));
        if (check == 1) {
            QCOMPARE(count(*s.dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")), 0);
            const int logged = count(*s.dm, QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG"));
            QCOMPARE(server.accepted(), logged);
            QVERIFY2(logged > 3, "the due notices went out too");
        }
        // One token for the whole check, notices and queue alike.
        QCOMPARE(provider.requests().size(), check);
        s.queue(1);
    }
    // The last token request was this grant's own, and it succeeded.
    QVERIFY(provider.requests().endsWith(refresh ? QStringLiteral("refresh_token ok")
                                                 : QStringLiteral("client_credentials ok")));
    if (refresh) {
        // Each check rotated the token; the row holds the one the provider still takes.
        QVERIFY(!provider.goodRefreshTokens().contains(kFirstRefresh));
        QCOMPARE(provider.goodRefreshTokens(), QStringList{s.refreshTokenInRow()});
    }
}

void TestCliOAuth::revokedRefreshTokenKeepsEveryRow() {
    OAuthPeer provider(QJsonObject{{QStringLiteral("refresh_tokens"), QJsonArray{kFirstRefresh}}});
    QVERIFY(provider.ok());
    FaultPeer server(QStringLiteral("xoauth2"));
    QVERIFY(server.setBearer(provider.tokenFile(), kUser));
    Setup s;
    QVERIFY(s.prepare(server, provider, QString::fromLatin1(OAuthSettings::kRefreshToken),
                      kFirstRefresh));
    s.queue(3);
    // Revoked after prepare, so the row holds a refresh token the provider now refuses.
    QVERIFY(provider.revokeAll());

    for (int check = 1; check <= 4; ++check) {
        const cli::Result r = s.run({QStringLiteral("--once")});
        QVERIFY2(r.finished && r.exitCode == 5, r.describe());
        QVERIFY2(r.outText().contains(QStringLiteral("invalid_grant")), r.describe());
        verifyNoSecret(r, secretsOf(provider, {kFirstRefresh}));
    }
    // No SMTP connection is ever opened: each check fails at the token fetch first.
    QCOMPARE(server.connections(), 0);
    QCOMPARE(count(*s.dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")), 3);
    QCOMPARE(count(*s.dm, QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG")), 0);
    // A login failure is the account's, not the mails': none is held however often it comes.
    QCOMPARE(
        count(*s.dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTADENEME WHERE BEKLETILIYOR = 1")),
        0);
    // The failure text saved for the row must not carry the refresh token.
    const QString stored = SqlValue::text(
        s.dm->readAll(QStringLiteral("SELECT SONHATA FROM EPOSTADENEME")).first().value(0));
    QVERIFY2(!stored.contains(kFirstRefresh), qPrintable(stored));
}

void TestCliOAuth::oauthLoginWithTheDeviceFlow() {
    // The provider answers "pending" twice before granting, which the three polls below record.
    OAuthPeer provider(QJsonObject{{QStringLiteral("device_pending"), 2}});
    QVERIFY(provider.ok());
    FaultPeer server(QStringLiteral("xoauth2"));
    QVERIFY(server.setBearer(provider.tokenFile(), kUser));
    Setup s;
    QVERIFY(
        s.prepare(server, provider, QString::fromLatin1(OAuthSettings::kRefreshToken), QString()));

    const cli::Result login = s.run({QStringLiteral("--oauth-login")});
    QVERIFY2(login.finished && login.exitCode == 0, login.describe());
    QVERIFY2(
        login.outText().contains(QStringLiteral("http://127.0.0.1:%1/cihaz").arg(provider.port())),
        login.describe());
    QVERIFY2(login.outText().contains(QStringLiteral("ZRKD-4821")), login.describe());
    QCOMPARE(provider.requests(),
             (QStringList{"device_code authorization_pending", "device_code authorization_pending",
                          "device_code ok"}));
    // After the device flow, the row holds exactly the one refresh token the provider still
    // accepts.
    const QString stored = s.refreshTokenInRow();
    QCOMPARE(provider.goodRefreshTokens(), QStringList{stored});
    verifyNoSecret(login, secretsOf(provider));

    // The test mail goes the whole way with it.
    const cli::Result test = s.run({QStringLiteral("--test-mail")});
    QVERIFY2(test.finished && test.exitCode == 0, test.describe());
    // One mail accepted, on one XOAUTH2 login that succeeded on the first connection.
    QCOMPARE(server.accepted(), 1);
    QCOMPARE(server.bearerLogins(), QStringList{QStringLiteral("1 ok")});
    verifyNoSecret(test, secretsOf(provider, {stored}));
}

// With the client-credentials grant, --oauth-login exits 2 with its message on stderr and never
// contacts the provider.
void TestCliOAuth::oauthLoginNeedsTheRefreshGrant() {
    OAuthPeer provider;
    QVERIFY(provider.ok());
    FaultPeer server(QStringLiteral("xoauth2"));
    Setup s;
    QVERIFY(s.prepare(server, provider, QString::fromLatin1(OAuthSettings::kClientCredentials),
                      QString()));
    const cli::Result r = s.run({QStringLiteral("--oauth-login")});
    QVERIFY2(r.finished && r.exitCode == 2, r.describe());
    QVERIFY2(r.errText().contains(QStringLiteral("--oauth-login yalnızca")), r.describe());
    QVERIFY(provider.requests().isEmpty());
}

QTEST_GUILESS_MAIN(TestCliOAuth)
#include "test_cli_oauth.moc"
