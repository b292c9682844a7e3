// Secrets taken out of the texts the program shows and stores: driver messages, connection
// details and server replies, with passwords short and long, common words, ";" and Turkish
// letters. The message around the secret must stay readable.
#include <QTest>

#include "data/DataModule.h"
#include "helpers/SecretScrubber.h"

namespace {

QString b64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// What AUTH PLAIN sends: an empty authorisation identity, the user and the password.
QString plain(const QString& user, const QString& password) {
    return b64(QByteArray(1, '\0') + user.toUtf8() + QByteArray(1, '\0') + password.toUtf8());
}

const QString M = SecretScrubber::mask();

}  // namespace

class TestSecretScrubber : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { SecretScrubber::forgetAll(); }
    void scrub_data();
    void scrub();
    void rememberedSecretsApplyEverywhere();
    void refusedDatabaseLoginReadsWhole_data();
    void refusedDatabaseLoginReadsWhole();
};

void TestSecretScrubber::scrub_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    const QString libpq = QStringLiteral(
        "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password "
        "authentication failed for user \"zorirederer\"");
    // A short password is never cut out of words: the message stays whole and gives nothing
    // away by what is missing.
    QTest::newRow("short common word inside words") << libpq << "on" << libpq;
    QTest::newRow("short word standing alone") << "Sunucu bağlantıyı on saniye sonra kesti."
                                               << "on"
                                               << "Sunucu bağlantıyı on saniye sonra kesti.";
    // Where the text says it is a password, it goes whatever its length.
    QTest::newRow("short password as a conninfo value")
        << "invalid connection option: host=db port=5432 password=on dbname=GUMRUK"
        << "on"
        << "invalid connection option: host=db port=5432 password=" + M + " dbname=GUMRUK";
    QTest::newRow("quoted conninfo value with a blank and Turkish letters")
        << "host=db password='gizli şifre' user=zr"
        << "gizli şifre"
        << "host=db password=" + M + " user=zr";
    QTest::newRow("ODBC braces with ; and a doubled }")
        << "[FreeTDS] DRIVER={FreeTDS};SERVER=db;UID=sa;PWD={a;b}}c};DATABASE=GUMRUK"
        << "a;b}c"
        << "[FreeTDS] DRIVER={FreeTDS};SERVER=db;UID=sa;PWD=" + M + ";DATABASE=GUMRUK";
    QTest::newRow("bare value with ; in a known password") << "Password=ab;cd;User ID=sa"
                                                           << "ab;cd"
                                                           << "Password=" + M + ";User ID=sa";
    QTest::newRow("double-quoted value, another letter case")
        << "Provider=SQLOLEDB.1;PASSWORD=\"x\"\"y\";Persist Security Info=True"
        << ""
        << "Provider=SQLOLEDB.1;PASSWORD=" + M + ";Persist Security Info=True";
    QTest::newRow("URL with credentials")
        << "curl: smtp://hesap%40firma.com.tr:S3cr3t@mail.firma.com.tr:587/ failed"
        << ""
        << "curl: smtp://hesap%40firma.com.tr:" + M + "@mail.firma.com.tr:587/ failed";
    // Written out: a long one wherever it stands, a middling one only on its own.
    QTest::newRow("Turkish password on its own") << "Kullanıcı şifresi Çiğdem1 kabul edilmedi"
                                                 << "Çiğdem1"
                                                 << "Kullanıcı şifresi " + M + " kabul edilmedi";
    QTest::newRow("ordinary word as password") << libpq << "server" << libpq;
    QTest::newRow("number as password")
        << "connection to server at \"127.0.0.1\", port 5432 failed"
        << "5432"
        << "connection to server at \"127.0.0.1\", port 5432 failed";
    QTest::newRow("middling password inside a word stays") << "Bağlantı testi başarısız"
                                                           << "test"
                                                           << "Bağlantı testi başarısız";
    QTest::newRow("mixed password running on into a word stays") << "Sipariş Gizli12 numaralı"
                                                                 << "Gizli1"
                                                                 << "Sipariş Gizli12 numaralı";
    QTest::newRow("long password inside other text")
        << "AUTH failed for user=hesapUzun-Parola-2024;"
        << "Uzun-Parola-2024"
        << "AUTH failed for user=hesap" + M + ";";
    QTest::newRow("mask says nothing of the length") << "parola: Gizli-şifre 1, yeniden deneyin"
                                                     << "Gizli-şifre 1"
                                                     << "parola: " + M + ", yeniden deneyin";
    // The base64 forms a login crosses the wire in.
    QTest::newRow("AUTH PLAIN with a short password")
        << "535 5.7.8 Kimlik reddedildi: AUTH PLAIN " + plain("hesap@firma.com.tr", "on") +
               " (ipucu)"
        << "on"
        << "535 5.7.8 Kimlik reddedildi: AUTH PLAIN " + M + " (ipucu)";
    QTest::newRow("AUTH PLAIN, password not known here")
        << "535 got " + plain("hesap@firma.com.tr", "Gizli-şifre 1") << ""
        << "535 got " + M;
    QTest::newRow("AUTH PLAIN with an authorisation identity")
        << "535 got " +
               b64(QByteArray("yonetici") + '\0' + "hesap" + '\0' + QByteArray("parola123")) + "."
        << ""
        << "535 got " + M + ".";
    QTest::newRow("AUTH LOGIN password alone")
        << "535 5.7.8 saw " + b64("aGh") + " " + b64("ab;ç") + " end"
        << "ab;ç"
        << "535 5.7.8 saw " + b64("aGh") + " " + M + " end";
    QTest::newRow("bearer token")
        << "535 " + b64("user=hesap@firma.com.tr\001auth=Bearer ya29.tok\001\001") << ""
        << "535 " + M;
    // An OAuth2 provider's and a client's texts: a bearer token after its scheme, the secrets of
    // a token request's form and of a token reply's JSON, whether or not the program knows them.
    QTest::newRow("bearer token after its scheme")
        << "401 Authorization: Bearer eyJ0eXAiOiJKV1Qi.eyJhdWQiOi-_x~y+z/0== refused"
        << ""
        << "401 Authorization: Bearer " + M + " refused";
    QTest::newRow("form with a client secret and a refresh token")
        << "invalid_client: client_secret=Abc~123.xyz refresh_token=rt-0.A1b2 scope=x"
        << ""
        << "invalid_client: client_secret=" + M + " refresh_token=" + M + " scope=x";
    QTest::newRow("token reply as JSON")
        << R"({"access_token": "at-ya29.a0Af", "expires_in": 3599, "refresh_token":"1//0g-x\"y"})"
        << ""
        << R"({"access_token": ")" + M + R"(", "expires_in": 3599, "refresh_token":")" + M +
               R"("})";
    QTest::newRow("client secret known, quoted in a description")
        << "AADSTS7000215: Invalid client secret provided: Q~8Kx.v_Zr-2sd"
        << "Q~8Kx.v_Zr-2sd"
        << "AADSTS7000215: Invalid client secret provided: " + M;
    // Ordinary words of the base64 alphabet, queue ids and addresses stay.
    const QString ordinary = QStringLiteral(
        "250 2.0.0 Ok: queued as 4F2A9B3C1D; Authentication successful for "
        "hesap@firma.com.tr");
    QTest::newRow("ordinary reply") << ordinary << "on" << ordinary;
    QTest::newRow("nothing known, nothing changed") << "Alıcı reddedildi: 550 5.1.1 User unknown"
                                                    << ""
                                                    << "Alıcı reddedildi: 550 5.1.1 User unknown";
}

void TestSecretScrubber::scrub() {
    QFETCH(QString, text);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QCOMPARE(SecretScrubber::scrub(text, {password}), expected);
}

void TestSecretScrubber::rememberedSecretsApplyEverywhere() {
    const QString text = QStringLiteral("535 saw Gizli-Parola-1923 and ") +
                         b64("Gizli-Parola-1923") + QStringLiteral(" from hesap");
    QCOMPARE(SecretScrubber::scrub(text), text);
    SecretScrubber::remember(QStringLiteral("Gizli-Parola-1923"));
    QCOMPARE(SecretScrubber::scrub(text), QStringLiteral("535 saw ") + M + QStringLiteral(" and ") +
                                              M + QStringLiteral(" from hesap"));
    SecretScrubber::forgetAll();
    QCOMPARE(SecretScrubber::scrub(text), text);
}

void TestSecretScrubber::refusedDatabaseLoginReadsWhole_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("short common word") << "on";
    QTest::newRow("ordinary word") << "server";
    QTest::newRow("with ; and Turkish letters") << "Yanlış;Şifre 1";
}

// The PostgreSQL server refuses the login of its password-checked role; libpq's own message,
// with the wrong password known to the scrubber, must come through whole.
void TestSecretScrubber::refusedDatabaseLoginReadsWhole() {
    QFETCH(QString, password);
    const QString port = qEnvironmentVariable("ZR_TEST_PGPORT");
    const QString user = qEnvironmentVariable("ZR_TEST_PGPWUSER");
    if (port.isEmpty() || user.isEmpty())
        QSKIP("PostgreSQL test server is not running (scripts/test.sh starts it)");
    DatabaseConfig cfg;
    cfg.driver = QStringLiteral("postgres");
    cfg.server = qEnvironmentVariable("ZR_TEST_PGHOST");
    cfg.port = port.toInt();
    cfg.database = QStringLiteral("postgres");
    cfg.user = user;
    cfg.password = password;
    TDM1 dm;
    QVERIFY(!dm.DataModuleCreate(cfg).connected);
    const QString text = dm.connectFailedLineWithReason();
    QVERIFY2(text.contains(QStringLiteral("connection to server at \"") + cfg.server +
                           QStringLiteral("\", port ") + port + QStringLiteral(" failed")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("password authentication failed for user \"") + user +
                           QStringLiteral("\"")),
             qPrintable(text));
    QVERIFY2(!text.contains(SecretScrubber::mask()), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestSecretScrubber)
#include "test_secret_scrubber.moc"
