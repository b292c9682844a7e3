// The mail account's OAuth2 login: tokens from a real provider on loopback (tests/peers/
// oauth_peer.py) taken to an SMTP server that accepts only XOAUTH2 or OAUTHBEARER with a token
// that provider issued and still holds good (tests/peers/smtp_fault_peer.py). Also the sign-in
// flows of --oauth-login, the refresh token shared by several programs through the settings
// row, and plain SMTP with tls=off.
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <thread>

#include "data/SqlValue.h"
#include "helpers/SecretScrubber.h"
#include "mail/OAuthLogin.h"
#include "mail/OAuthPresets.h"
#include "mail/RefreshTokenStore.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "mail/SmtpTransport.h"
#include "support/FaultPeer.h"
#include "support/OAuthPeer.h"
#include "support/TestDatabase.h"

namespace {

const QString kUser = QStringLiteral("gonderen@ornek-gumruk.com.tr");

OutgoingMail mail(int n = 1) {
    OutgoingMail m;
    m.from = kUser;
    m.to = QStringLiteral("alici@example.com");
    m.subject = QStringLiteral("Deneme %1").arg(n);
    m.body = QStringLiteral("Merhaba\r\n");
    return m;
}

MailConfig mailConfig(int margin = 120) {
    MailConfig cfg;
    cfg.transport = QStringLiteral("smtp");
    cfg.connectTimeout = 10;
    cfg.replyTimeout = 10;
    cfg.oauthExpiryMargin = margin;
    return cfg;
}

OAuthSettings clientCredentials(const OAuthPeer& p) {
    OAuthSettings o;
    o.method = QString::fromLatin1(OAuthSettings::kOAuth2);
    o.grant = QString::fromLatin1(OAuthSettings::kClientCredentials);
    o.tokenUrl = p.url(QStringLiteral("token"));
    o.clientId = QString::fromLatin1(OAuthPeer::kClientId);
    o.clientSecret = QString::fromLatin1(OAuthPeer::kClientSecret);
    o.scope = QStringLiteral("https://outlook.office365.com/.default");
    return o;
}

OAuthSettings refreshGrant(const OAuthPeer& p, const QString& refreshToken) {
    OAuthSettings o = clientCredentials(p);
    o.grant = QString::fromLatin1(OAuthSettings::kRefreshToken);
    o.clientSecret.clear();  // a public client, as a desktop sign-in registers
    o.scope = QStringLiteral("https://outlook.office365.com/SMTP.Send offline_access");
    o.refreshToken = refreshToken;
    o.deviceUrl = p.url(QStringLiteral("device"));
    o.authorizeUrl = p.url(QStringLiteral("authorize"));
    return o;
}

SmtpSettings smtp(const FaultPeer& smtpPeer, const OAuthSettings& o) {
    SmtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = smtpPeer.port();
    s.username = kUser;
    s.oauth = o;
    return s;
}

QJsonObject seeded(const QString& refreshToken, QJsonObject config = {}) {
    config.insert(QStringLiteral("refresh_tokens"), QJsonArray{refreshToken});
    return config;
}

// A port nothing listens on.
quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

// Every secret of a run, and a text that must hold none of them.
void verifyNoSecret(const QString& text, const QStringList& secrets) {
    for (const QString& s : secrets)
        if (!s.isEmpty()) QVERIFY2(!text.contains(s), qPrintable("a secret in: " + text));
}

// The settings row's refresh token in the clear, and as stored.
struct StoredToken {
    QString clear;
    QString stored;
};
StoredToken storedToken(TDM1& dm, const QString& keyFile) {
    const QList<QSqlRecord> rows =
        dm.readAll(QStringLiteral("SELECT OAUTHREFRESHTOKEN FROM MESAJAYAR ORDER BY MESAJAYARID"));
    if (rows.isEmpty()) return {};
    StoredToken t;
    t.stored = SqlValue::text(rows.first().value(0));
    SecretBox box(keyFile);
    t.clear = box.reveal(t.stored);
    return t;
}

}  // namespace

#define REQUIRE_PEER(peer) QVERIFY((peer).ok())

class TestMailOAuth : public QObject {
    Q_OBJECT
private slots:
    void init() { SecretScrubber::forgetAll(); }

    // Sending with a token.
    void tokenSharedByTheMailsOfACheck_data();
    void tokenSharedByTheMailsOfACheck();
    void expiringTokenIsReplaced();
    void refusedTokenGetsOneFreshTokenAndOneMoreTry();
    void tokenRefusedTwiceIsARefusedLogin();
    void providerFailures_data();
    void providerFailures();
    void rotatedRefreshTokenIsUsedNext();

    // Several programs on one settings row.
    void twoProgramsRefreshingAtOnceKeepAWorkingToken_data() { addDatabaseRows(); }
    void twoProgramsRefreshingAtOnceKeepAWorkingToken();
    void settingsRoundTripAndSaveKeepsARotatedToken_data() { addDatabaseRows(); }
    void settingsRoundTripAndSaveKeepsARotatedToken();

    // The sign-in of --oauth-login.
    void deviceFlow_data();
    void deviceFlow();
    void authorizationCodeWithPkce();

    void presets_data();
    void presets();

    void tlsOffNeverAsksForStarttls_data();
    void tlsOffNeverAsksForStarttls();
};

void TestMailOAuth::tokenSharedByTheMailsOfACheck_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("session");
    QTest::newRow("XOAUTH2, one connection for the check") << "xoauth2" << true;
    QTest::newRow("XOAUTH2, a connection per mail") << "xoauth2" << false;
    QTest::newRow("server that offers only OAUTHBEARER") << "oauthbearer" << true;
}

void TestMailOAuth::tokenSharedByTheMailsOfACheck() {
    QFETCH(QString, fault);
    QFETCH(bool, session);
    OAuthPeer provider;
    REQUIRE_PEER(provider);
    FaultPeer server(fault);
    QVERIFY(server.port() != 0);
    QVERIFY(server.setBearer(provider.tokenFile(), kUser));

    SmtpTransport transport(mailConfig());
    const SmtpSettings s = smtp(server, clientCredentials(provider));
    {
        std::unique_ptr<MailSession> mailSession;
        if (session) mailSession = std::make_unique<MailSession>(transport);
        for (int i = 1; i <= 3; ++i) transport.send(s, mail(i));
    }
    QCOMPARE(server.accepted(), 3);
    // One token for every mail: one request to the provider.
    QCOMPARE(provider.requests(), QStringList{QStringLiteral("client_credentials ok")});
    const QStringList logins = server.bearerLogins();
    QCOMPARE(logins.size(), session ? 1 : 3);
    for (const QString& l : logins) QVERIFY2(l.endsWith(QStringLiteral(" ok")), qPrintable(l));
}

void TestMailOAuth::expiringTokenIsReplaced() {
    // Tokens that live 100 seconds, taken as expired 120 seconds early: each mail needs a new one.
    OAuthPeer provider(QJsonObject{{QStringLiteral("expires_in"), 100}});
    REQUIRE_PEER(provider);
    FaultPeer server(QStringLiteral("xoauth2"));
    QVERIFY(server.setBearer(provider.tokenFile(), kUser));
    SmtpTransport transport(mailConfig(120));
    const SmtpSettings s = smtp(server, clientCredentials(provider));
    transport.send(s, mail(1));
    transport.send(s, mail(2));
    QCOMPARE(server.accepted(), 2);
    QCOMPARE(provider.requests().size(), 2);

    // With no margin the same token lasts its 100 seconds.
    SmtpTransport kept(mailConfig(0));
    kept.send(s, mail(3));
    kept.send(s, mail(4));
    QCOMPARE(server.accepted(), 4);
    QCOMPARE(provider.requests().size(), 3);
}

void TestMailOAuth::refusedTokenGetsOneFreshTokenAndOneMoreTry() {
    OAuthPeer provider;
    REQUIRE_PEER(provider);
    FaultPeer server(QStringLiteral("xoauth2"));
    QVERIFY(server.setBearer(provider.tokenFile(), kUser));
    SmtpTransport transport(mailConfig(0));
    const SmtpSettings s = smtp(server, clientCredentials(provider));
    transport.send(s, mail(1));
    // The provider ends the token early (revoked by an administrator, a password change): the
    // program still holds it as good.
    QVERIFY(provider.expireAll());
    transport.send(s, mail(2));
    QCOMPARE(server.accepted(), 2);
    QCOMPARE(provider.requests().size(), 2);
    QCOMPARE(server.bearerLogins().size(), 3);
    QVERIFY(server.bearerLogins().at(1).endsWith(QStringLiteral("refused")));
    QVERIFY(server.bearerLogins().at(2).endsWith(QStringLiteral("ok")));
}

void TestMailOAuth::tokenRefusedTwiceIsARefusedLogin() {
    OAuthPeer provider;
    REQUIRE_PEER(provider);
    FaultPeer server(QStringLiteral("xoauth2"));
    // The server takes tokens for another account only.
    QVERIFY(server.setBearer(provider.tokenFile(), QStringLiteral("baska@ornek.com")));
    SmtpTransport transport(mailConfig());
    const SmtpSettings s = smtp(server, clientCredentials(provider));
    try {
        transport.send(s, mail());
        QFAIL("the server took a token for the wrong account");
    } catch (const MailError& e) {
        QCOMPARE(e.kind(), MailError::Kind::MailLogin);
        QVERIFY2(e.text().startsWith(QStringLiteral("Kimlik doğrulama reddedildi: ")),
                 qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("OAuth2")), qPrintable(e.text()));
        // A server that answers with a 535 quotes the SASL string, token and all.
        QVERIFY2(!e.text().contains(QStringLiteral("at-")), qPrintable(e.text()));
    }
    // One more try, with a fresh token, and no third.
    QCOMPARE(provider.requests().size(), 2);
    QCOMPARE(server.bearerLogins().size(), 2);
    QCOMPARE(server.accepted(), 0);
}

void TestMailOAuth::providerFailures_data() {
    QTest::addColumn<QString>("grant");
    QTest::addColumn<QString>("change");  // what is wrong
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("temporary");
    QTest::addColumn<QString>("textPart");
    const int login = int(MailError::Kind::MailLogin);
    const int connection = int(MailError::Kind::MailConnection);
    QTest::newRow("wrong client secret")
        << "client_credentials"
        << "secret" << login << false << "invalid_client: AADSTS7000215";
    QTest::newRow("revoked refresh token")
        << "refresh_token"
        << "revoke" << login << false << "invalid_grant: AADSTS70000";
    QTest::newRow("provider unreachable")
        << "client_credentials"
        << "closed" << connection << true << "OAuth2 sağlayıcısına (127.0.0.1) ulaşılamadı";
    QTest::newRow("provider answering 503")
        << "client_credentials"
        << "down" << connection << true << "temporarily_unavailable";
    QTest::newRow("no refresh token yet") << "refresh_token"
                                          << "none" << login << false << "--oauth-login";
    // The client secret would cross the network in the clear.
    QTest::newRow("token address over plain http") << "client_credentials"
                                                   << "http" << login << false << "https://";
}

void TestMailOAuth::providerFailures() {
    QFETCH(QString, grant);
    QFETCH(QString, change);
    QFETCH(int, kind);
    QFETCH(bool, temporary);
    QFETCH(QString, textPart);
    const QString refresh = QStringLiteral("rt-baslangic-7f3a9c2e5d1b");
    OAuthPeer provider(seeded(refresh));
    REQUIRE_PEER(provider);
    FaultPeer server(QStringLiteral("xoauth2"));
    QVERIFY(server.setBearer(provider.tokenFile(), kUser));

    OAuthSettings o = grant == QLatin1String("refresh_token") ? refreshGrant(provider, refresh)
                                                              : clientCredentials(provider);
    const QString wrongSecret = QStringLiteral("yanlis-sir-5b8e21");
    if (change == QLatin1String("secret")) o.clientSecret = wrongSecret;
    if (change == QLatin1String("revoke")) QVERIFY(provider.revokeAll());
    if (change == QLatin1String("closed"))
        o.tokenUrl = QStringLiteral("http://127.0.0.1:%1/token").arg(closedPort());
    if (change == QLatin1String("down"))
        provider.setConfig(seeded(refresh, {{QStringLiteral("down"), true}}));
    if (change == QLatin1String("none")) o.refreshToken.clear();
    if (change == QLatin1String("http"))
        o.tokenUrl = QStringLiteral("http://oauth.ornek.com.tr:%1/token").arg(provider.port());

    SmtpTransport transport(mailConfig());
    try {
        transport.send(smtp(server, o), mail());
        QFAIL("sent without a token");
    } catch (const MailError& e) {
        QVERIFY2(e.text().contains(textPart), qPrintable(e.text()));
        QCOMPARE(int(e.kind()), kind);
        QCOMPARE(e.temporary(), temporary);
        // Either way the check's sending ends here: every mail would fail alike.
        QVERIFY(e.stopsSending());
        // The provider quotes the refresh token and the client secret it was sent.
        verifyNoSecret(e.text(),
                       {refresh, wrongSecret, QString::fromLatin1(OAuthPeer::kClientSecret)});
        verifyNoSecret(e.consoleLine(), {refresh, wrongSecret});
    }
    // Nothing reached the mail server.
    QCOMPARE(server.connections(), 0);
}

void TestMailOAuth::rotatedRefreshTokenIsUsedNext() {
    // Without a store, the rotated token lives in the transport: the spent one is never sent
    // again.
    const QString refresh = QStringLiteral("rt-ilk-0c9d8e7f6a");
    OAuthPeer provider(seeded(refresh, {{QStringLiteral("expires_in"), 100}}));
    REQUIRE_PEER(provider);
    FaultPeer server(QStringLiteral("xoauth2"));
    QVERIFY(server.setBearer(provider.tokenFile(), kUser));
    SmtpTransport transport(mailConfig(120));  // every mail needs a new access token
    const SmtpSettings s = smtp(server, refreshGrant(provider, refresh));
    for (int i = 1; i <= 3; ++i) transport.send(s, mail(i));
    QCOMPARE(server.accepted(), 3);
    QCOMPARE(provider.requests(), QStringList(3, QStringLiteral("refresh_token ok")));
    QVERIFY(!provider.goodRefreshTokens().contains(refresh));
    QCOMPARE(provider.goodRefreshTokens().size(), 1);
}

void TestMailOAuth::twoProgramsRefreshingAtOnceKeepAWorkingToken() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase database(kind);
    auto dm = database.open();
    QVERIFY(dm);
    const QString keyFile = QDir(database.folder()).filePath(QStringLiteral("zorirederer.key"));
    SecretBox box(keyFile);
    SettingsStore store(*dm, box);
    store.AyarlariGetir();

    const QString first = QStringLiteral("rt-paylasilan-41d2c9aa");
    // Each refresh answer comes a while after the provider decided it: both programs ask with
    // the same token before either has written the rotated one back.
    OAuthPeer provider(seeded(first, {{QStringLiteral("refresh_delay"), 0.5}}));
    REQUIRE_PEER(provider);
    FaultPeer server(QStringLiteral("xoauth2"));
    QVERIFY(server.setBearer(provider.tokenFile(), kUser));

    SettingsRecord record = store.record();
    record.oauth = refreshGrant(provider, QString());
    store.AyarlariKaydet(record);
    store.storeRefreshToken(first);

    const SmtpSettings s = smtp(server, refreshGrant(provider, first));
    std::atomic<int> sent{0};
    QStringList errors;
    std::mutex errorsLock;
    auto program = [&](int n) {
        SmtpTransport transport(mailConfig());
        transport.setRefreshTokenStore(
            std::make_shared<SettingsRowTokenStore>(database.config(), keyFile));
        // Long enough for the other program to write its rotation back after the delayed answer.
        transport.oauthTokens().setRotationWait(std::chrono::milliseconds(300));
        try {
            transport.send(s, mail(n));
            ++sent;
        } catch (const std::exception& e) {
            std::lock_guard g(errorsLock);
            errors << QString::fromUtf8(e.what());
        }
    };
    std::thread a(program, 1);
    std::thread b(program, 2);
    a.join();
    b.join();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QCOMPARE(sent.load(), 2);
    QCOMPARE(server.accepted(), 2);
    // One of them found its token spent by the other, and took the other's rotation.
    QVERIFY2(provider.requests().contains(QStringLiteral("refresh_token invalid_grant")),
             qPrintable(provider.requests().join('\n')));

    // What the row holds works: a third program refreshes with it.
    const StoredToken kept = storedToken(*dm, keyFile);
    QVERIFY(SecretBox::isProtected(kept.stored));
    QVERIFY2(provider.goodRefreshTokens().contains(kept.clear),
             qPrintable(provider.goodRefreshTokens().join('\n')));
    SmtpTransport third(mailConfig());
    third.setRefreshTokenStore(std::make_shared<SettingsRowTokenStore>(database.config(), keyFile));
    third.send(s, mail(3));
    QCOMPARE(server.accepted(), 3);
}

void TestMailOAuth::settingsRoundTripAndSaveKeepsARotatedToken() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase database(kind);
    auto dm = database.open();
    QVERIFY(dm);
    const QString keyFile = QDir(database.folder()).filePath(QStringLiteral("zorirederer.key"));
    SecretBox box(keyFile);
    SettingsStore store(*dm, box);
    store.AyarlariGetir();
    // A new row logs in with its password.
    QVERIFY(!store.record().oauth.enabled());

    SettingsRecord r = store.record();
    r.oauth.method = QString::fromLatin1(OAuthSettings::kOAuth2);
    r.oauth.grant = QString::fromLatin1(OAuthSettings::kRefreshToken);
    r.oauth = OAuthPresets::apply(r.oauth, OAuthPresets::Provider::Microsoft365,
                                  QStringLiteral("firma.onmicrosoft.com"));
    r.oauth.clientId = QStringLiteral("0b5c1e0a-istemci");
    r.oauth.clientSecret = QStringLiteral("Sır~ğüş.0123456789abcdef");
    store.AyarlariKaydet(r);
    store.storeRefreshToken(QStringLiteral("rt-1"));

    // Another program rotates the token meanwhile.
    SettingsRowTokenStore tokens(database.config(), keyFile);
    const auto kept = tokens.load();
    QVERIFY(kept);
    QCOMPARE(kept->token, QStringLiteral("rt-1"));
    QVERIFY(tokens.replace(kept->stored, QStringLiteral("rt-2")));
    // A compare-and-set against what is no longer there writes nothing.
    QVERIFY(!tokens.replace(kept->stored, QStringLiteral("rt-eski")));

    // The operator saves the tab, whose record still holds the first token.
    r.msj_ePostaSaatlikMailAdet = 12;
    store.AyarlariKaydet(r);

    SettingsStore again(*dm, box);
    again.AyarlariGetir();
    const OAuthSettings o = again.record().oauth;
    QVERIFY(o.enabled());
    QVERIFY(o.refreshGrant());
    QCOMPARE(o.tokenUrl, QStringLiteral("https://login.microsoftonline.com/firma.onmicrosoft.com/"
                                        "oauth2/v2.0/token"));
    QCOMPARE(o.clientSecret, r.oauth.clientSecret);
    QCOMPARE(o.refreshToken, QStringLiteral("rt-2"));
    QCOMPARE(again.record().msj_ePostaSaatlikMailAdet, 12);
    // The secrets are stored protected, never in the clear.
    const QSqlRecord row = dm->readAll(QStringLiteral("SELECT * FROM MESAJAYAR")).first();
    QVERIFY(SecretBox::isProtected(SqlValue::text(row.value(QStringLiteral("OAUTHCLIENTSECRET")))));
    QVERIFY(SecretBox::isProtected(SqlValue::text(row.value(QStringLiteral("OAUTHREFRESHTOKEN")))));

    // A key file that does not open them is said, as for the password.
    SecretBox otherKey(QDir(database.folder()).filePath(QStringLiteral("baska.key")));
    otherKey.protect(QStringLiteral("x"));
    SettingsStore wrongKey(*dm, otherKey);
    QVERIFY_THROWS_EXCEPTION(SecretError, wrongKey.AyarlariGetir());
}

void TestMailOAuth::deviceFlow_data() {
    QTest::addColumn<QJsonObject>("config");
    QTest::addColumn<QString>("errorPart");  // empty: signed in
    QTest::addColumn<QStringList>("polls");
    QTest::newRow("pending, then signed in")
        << QJsonObject{{QStringLiteral("device_pending"), 2}} << QString()
        << QStringList{"device_code authorization_pending", "device_code authorization_pending",
                       "device_code ok"};
    QTest::newRow("slow_down, pending, signed in")
        << QJsonObject{{QStringLiteral("device_slow_down"), 2},
                       {QStringLiteral("device_pending"), 1}}
        << QString()
        << QStringList{"device_code slow_down", "device_code slow_down",
                       "device_code authorization_pending", "device_code ok"};
    QTest::newRow("code expired") << QJsonObject{{QStringLiteral("device_expire"), true}}
                                  << QStringLiteral("Kodun süresi doldu")
                                  << QStringList{"device_code expired_token"};
}

void TestMailOAuth::deviceFlow() {
    QFETCH(QJsonObject, config);
    QFETCH(QString, errorPart);
    QFETCH(QStringList, polls);
    config.insert(QStringLiteral("device_interval"), 1);
    OAuthPeer provider(config);
    REQUIRE_PEER(provider);
    QStringList said;
    OAuthLogin login(mailConfig(), [&](const QString& line) { said << line; });
    // A second of the provider's interval lasts a millisecond here; slow_down adds 5 of them.
    login.setSecond(std::chrono::milliseconds(1));
    OAuthSettings o = refreshGrant(provider, QString());
    QString token;
    QString error;
    try {
        token = login.run(o);
    } catch (const MailError& e) {
        error = e.text();
    }
    QCOMPARE(provider.requests(), polls);
    // The person is told where to go and what to type.
    QVERIFY2(
        said.join('\n').contains(QStringLiteral("http://127.0.0.1:%1/cihaz").arg(provider.port())),
        qPrintable(said.join('\n')));
    QVERIFY(said.join('\n').contains(QStringLiteral("ZRKD-4821")));
    if (errorPart.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(provider.goodRefreshTokens().contains(token));
    } else {
        QVERIFY2(error.contains(errorPart), qPrintable(error));
        QVERIFY(token.isEmpty());
    }
}

void TestMailOAuth::authorizationCodeWithPkce() {
    OAuthPeer provider;
    REQUIRE_PEER(provider);
    OAuthSettings o = refreshGrant(provider, QString());
    o.deviceUrl.clear();  // as for Google: the browser comes back to this computer
    QProcess browser;
    OAuthLogin login(mailConfig(), [&](const QString& line) {
        if (!line.startsWith(QStringLiteral("http://127.0.0.1:%1/authorize").arg(provider.port())))
            return;
        const QString redirect =
            QUrlQuery(QUrl(line).query())
                .queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        QVERIFY(redirect.startsWith(QStringLiteral("http://127.0.0.1:")));
        // First a page that sends the browser to the loopback address with a code of its own:
        // its state does not match, and it is turned away. Then the person signs in, and the
        // provider sends the browser back with the code.
        const QString script = QStringLiteral(
            "import urllib.request,urllib.error,sys\n"
            "try: urllib.request.urlopen(sys.argv[1])\n"
            "except urllib.error.HTTPError as e: print(e.code, flush=True)\n"
            "print(urllib.request.urlopen(sys.argv[2]).status)\n");
        browser.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"), script,
                       redirect + QStringLiteral("?code=sahte&state=yanlis"), line});
    });
    login.setRedirectTimeout(std::chrono::seconds(20));
    const QString token = login.run(o);
    QVERIFY(browser.waitForFinished(10000));
    QCOMPARE(browser.readAllStandardOutput().split('\n').mid(0, 2),
             (QList<QByteArray>{"400", "200"}));
    QCOMPARE(provider.requests(), QStringList{QStringLiteral("authorization_code ok")});
    QVERIFY(provider.goodRefreshTokens().contains(token));
}

void TestMailOAuth::presets_data() {
    QTest::addColumn<int>("provider");
    QTest::addColumn<QString>("grant");
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<QString>("tokenUrl");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<bool>("device");
    QTest::newRow("Microsoft 365, app-only")
        << int(OAuthPresets::Provider::Microsoft365) << "client_credentials"
        << "2f0c1a9e-1d2b-4c3d-9e8f-0a1b2c3d4e5f"
        << "https://login.microsoftonline.com/2f0c1a9e-1d2b-4c3d-9e8f-0a1b2c3d4e5f/oauth2/v2.0/"
           "token"
        << "https://outlook.office365.com/.default" << true;
    QTest::newRow("Microsoft 365, a person's sign-in")
        << int(OAuthPresets::Provider::Microsoft365) << "refresh_token"
        << "firma.com.tr"
        << "https://login.microsoftonline.com/firma.com.tr/oauth2/v2.0/token"
        << "https://outlook.office365.com/SMTP.Send offline_access" << true;
    // A tenant text that would reach another path is one path segment still.
    QTest::newRow("tenant with a slash")
        << int(OAuthPresets::Provider::Microsoft365) << "client_credentials"
        << "a/../b"
        << "https://login.microsoftonline.com/a%2F..%2Fb/oauth2/v2.0/token"
        << "https://outlook.office365.com/.default" << true;
    QTest::newRow("Google") << int(OAuthPresets::Provider::Google) << "refresh_token"
                            << ""
                            << "https://oauth2.googleapis.com/token"
                            << "https://mail.google.com/" << false;
}

void TestMailOAuth::presets() {
    QFETCH(int, provider);
    QFETCH(QString, grant);
    QFETCH(QString, tenant);
    QFETCH(QString, tokenUrl);
    QFETCH(QString, scope);
    QFETCH(bool, device);
    OAuthSettings o;
    o.grant = grant;
    o = OAuthPresets::apply(o, OAuthPresets::Provider(provider), tenant);
    QCOMPARE(o.tokenUrl, tokenUrl);
    QCOMPARE(o.scope, scope);
    QCOMPARE(!o.deviceUrl.isEmpty(), device);
    QVERIFY(!o.authorizeUrl.isEmpty());
    // The tab shows a saved row under the preset it came from.
    QString found;
    QCOMPARE(int(OAuthPresets::detect(o.tokenUrl, &found)), provider);
    if (provider == int(OAuthPresets::Provider::Microsoft365)) QCOMPARE(found, tenant);
}

void TestMailOAuth::tlsOffNeverAsksForStarttls_data() {
    QTest::addColumn<bool>("tlsOff");
    QTest::newRow("tls=try asks") << false;
    QTest::newRow("tls=off never does") << true;
}

void TestMailOAuth::tlsOffNeverAsksForStarttls() {
    QFETCH(bool, tlsOff);
    FaultPeer server(QStringLiteral("starttls"));
    QVERIFY(server.port() != 0);
    MailConfig cfg = mailConfig();
    cfg.tlsOff = tlsOff;
    SmtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = server.port();
    QString error;
    try {
        SmtpTransport(cfg).send(s, mail());
    } catch (const MailError& e) {
        error = e.text();
    }
    bool asked = false;
    for (const QString& c : server.commands())
        asked = asked || c.endsWith(QStringLiteral(" STARTTLS"));
    QCOMPARE(asked, !tlsOff);
    if (tlsOff) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(server.accepted(), 1);
    }
}

QTEST_GUILESS_MAIN(TestMailOAuth)
#include "test_mail_oauth.moc"
