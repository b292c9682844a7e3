// The binary's answers to a faulty start: bad settings files, a database it cannot reach, and
// command lines it does not understand. Each fault gets its own Turkish message and exit code.
#include <unistd.h>

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "data/DataModule.h"
#include "support/SmtpPeer.h"
#include "support/TestDatabase.h"
#include "test_cli_process.h"

namespace {

const QString BaglantiHatasi = QStringLiteral(
    "HATA: Veritabanı bağlantısı kurulamadı! Lütfen bağlantı ayarlarınızı kontrol ediniz...");

QString uniqueName(const char* prefix) {
    return QString::fromLatin1(prefix) + QString::number(QRandomGenerator::global()->generate());
}

// Whether a login with this role and password is let in by the test server.
bool pgLoginAccepted(const QString& role, const QString& password) {
    const QString name = uniqueName("zr_cli_login_");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(qEnvironmentVariable("ZR_TEST_PGHOST"));
        db.setPort(qEnvironmentVariableIntValue("ZR_TEST_PGPORT"));
        db.setUserName(role);
        db.setPassword(password);
        db.setDatabaseName(QStringLiteral("postgres"));
        ok = db.open();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A login role with a password that the test server really checks. The test server trusts every
// loopback login, so for the life of this object its access rules ask this one role (and no
// other) for its password; the rules are put back and the role dropped afterwards.

}  // namespace

class TestCliConfig : public QObject {
    Q_OBJECT

private slots:
    void badSettingsFile_data();
    void badSettingsFile();
    void unreachableDatabase_data();
    void unreachableDatabase();
    void missingSqliteFile_data();
    void missingSqliteFile();
    void usage_data();
    void usage();
    void badCommandLine_data();
    void badCommandLine();

private:
    QTemporaryDir home_;
};

void TestCliConfig::badSettingsFile_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("ini");  // empty: no file at all
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QString>("message");  // %1: the settings file

    QTest::newRow("missing file") << "--once" << QByteArray() << false
                                  << "HATA: Ayar dosyası bulunamadı: %1";
    QTest::newRow("missing file, service")
        << "--headless" << QByteArray() << false << "HATA: Ayar dosyası bulunamadı: %1";
    QTest::newRow("unreadable file")
        << "--once" << QByteArray("[database]\ndriver=sqlite\npath=x.sqlite\n") << true
        << "HATA: Ayar dosyası okunamadı: %1";
    QTest::newRow("unknown driver")
        << "--once" << QByteArray("[database]\ndriver=oracle\nserver=db\n") << false
        << "HATA: Ayar dosyasında bilinmeyen veritabanı sürücüsü \"oracle\" (mssql, "
           "postgres veya sqlite olmalı): %1";
    QTest::newRow("no driver")
        << "--test-mail" << QByteArray("[paths]\nwork_dir=.\n") << false
        << "HATA: Ayar dosyasında bilinmeyen veritabanı sürücüsü \"\" (mssql, postgres "
           "veya sqlite olmalı): %1";
    QTest::newRow("sqlite without path")
        << "--once" << QByteArray("[database]\ndriver=sqlite\n") << false
        << "HATA: Ayar dosyasında SQLite veritabanı yolu (path) yok: %1";
    QTest::newRow("pickup without pickup_dir")
        << "--headless"
        << QByteArray("[database]\ndriver=sqlite\npath=x.sqlite\n[mail]\ntransport=pickup\n")
        << false << "HATA: Ayar dosyasında pickup_dir yok: %1";
    QTest::newRow("line that is no setting")
        << "--once" << QByteArray("[database]\ndriver=sqlite\npath=x.sqlite\nsunucu adi\n")
        << false << "HATA: Ayar dosyası okunamadı (biçim hatası, satır 4): %1";
    QTest::newRow("line too long to read whole")
        << "--once"
        << QByteArray("[database]\ndriver=sqlite\npassword=") + QByteArray(200, 'x') +
               QByteArray("\npath=x.sqlite\n")
        << false << "HATA: Ayar dosyası okunamadı (biçim hatası, satır 3): %1";
    // Notepad's "Unicode": UTF-16 with its byte-order mark.
    QByteArray utf16("\xFF\xFE");
    for (const char c : QByteArray("[database]\ndriver=sqlite\npath=x.sqlite\n"))
        utf16 += c + QByteArray(1, '\0');
    QTest::newRow("UTF-16 file") << "--once" << utf16 << false
                                 << "HATA: Ayar dosyası UTF-16 (\"Unicode\") olarak kaydedilmiş; "
                                    "lütfen UTF-8 olarak kaydediniz: %1";
    QTest::newRow("unknown tls setting")
        << "--once" << QByteArray("[database]\ndriver=sqlite\npath=x.sqlite\n[mail]\ntls=always\n")
        << false
        << "HATA: Ayar dosyasında bilinmeyen tls değeri \"always\" (try veya required olmalı): %1";
    QTest::newRow("time-out not a number")
        << "--once"
        << QByteArray("[database]\ndriver=sqlite\npath=x.sqlite\n[mail]\nreply_timeout=uzun\n")
        << false
        << "HATA: Ayar dosyasında connect_timeout ve reply_timeout birer pozitif tam sayı "
           "(saniye) olmalı: %1";
    QTest::newRow("negative hold limit")
        << "--status"
        << QByteArray(
               "[database]\ndriver=sqlite\npath=x.sqlite\n[mail]\nmax_permanent_failures=-1\n")
        << false
        << "HATA: Ayar dosyasında max_permanent_failures sıfır ya da pozitif bir tam sayı "
           "olmalı: %1";
    QTest::newRow("busy wait not a number")
        << "--once" << QByteArray("[database]\ndriver=sqlite\npath=x.sqlite\nbusy_timeout=uzun\n")
        << false
        << "HATA: Ayar dosyasında busy_timeout 0 ile 3600 arasında bir tam sayı (saniye) olmalı: "
           "%1";
    QTest::newRow("negative busy wait")
        << "--once" << QByteArray("[database]\ndriver=sqlite\npath=x.sqlite\nbusy_timeout=-5\n")
        << false
        << "HATA: Ayar dosyasında busy_timeout 0 ile 3600 arasında bir tam sayı (saniye) olmalı: "
           "%1";
    QTest::newRow("unknown transport")
        << "--once"
        << QByteArray(
               "[database]\ndriver=sqlite\npath=x.sqlite\n[mail]\ntransport=carrier-pigeon\n")
        << false
        << "HATA: Ayar dosyasında bilinmeyen posta gönderim yolu \"carrier-pigeon\" (smtp veya "
           "pickup olmalı): %1";
}

void TestCliConfig::badSettingsFile() {
    QFETCH(QString, mode);
    QFETCH(QByteArray, ini);
    QFETCH(bool, unreadable);
    QFETCH(QString, message);

    if (unreadable && ::geteuid() == 0)
        QSKIP("running as root: a file without read permission can still be read");

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ayarlar.ini"));
    if (!ini.isEmpty()) {
        QVERIFY(cli::writeIni(file, ini));
        if (unreadable) QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    }

    const cli::Result r =
        cli::run({mode, QStringLiteral("--config"), file}, cli::environment(home_.path()));
    QVERIFY2(r.finished, r.describe());
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errText(), message.arg(file) + QLatin1Char('\n'));
    QCOMPARE(r.out, QByteArray());
    // Nothing was made from the faulty file: no database file beside it.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.sqlite"))));
}

void TestCliConfig::unreachableDatabase_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("wrongPassword");  // false: nothing listens on the port
    QTest::addColumn<QString>("reason");      // the driver's words the message must carry

    for (const char* mode : {"--once", "--headless", "--test-mail", "--balance-report"}) {
        QTest::newRow(qPrintable(QStringLiteral("closed port %1").arg(QLatin1String(mode))))
            << QString::fromLatin1(mode) << false << "connection to server at \"127.0.0.1\"";
        QTest::newRow(qPrintable(QStringLiteral("wrong password %1").arg(QLatin1String(mode))))
            << QString::fromLatin1(mode) << true << "password authentication failed";
    }
}

void TestCliConfig::unreachableDatabase() {
    QFETCH(QString, mode);
    QFETCH(bool, wrongPassword);
    QFETCH(QString, reason);

    QString host = QStringLiteral("127.0.0.1");
    int port = SmtpPeer::closedPort();
    QString user = QStringLiteral("zorirederer");
    if (wrongPassword) {
        ZR_REQUIRE_DB(TestDatabase::Kind::Postgres);
        // The test server checks this one role's password: the right one is let in, a wrong
        // one is not.
        host = qEnvironmentVariable("ZR_TEST_PGHOST");
        port = qEnvironmentVariableIntValue("ZR_TEST_PGPORT");
        user = qEnvironmentVariable("ZR_TEST_PGPWUSER");
        QVERIFY2(!user.isEmpty(), "scripts/pg-test-server.sh sets ZR_TEST_PGPWUSER");
        QVERIFY(!pgLoginAccepted(user, QStringLiteral("Yanlis-Parola-4711")));
        QVERIFY(pgLoginAccepted(user, qEnvironmentVariable("ZR_TEST_PGPWPASSWORD")));
    }

    // A password with the characters a connection text would trip over.
    const QString password = QStringLiteral("Yanlis-Parola-4711;}\"x");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("zorirederer.ini"));
    QVERIFY(cli::writeIni(
        file, QStringLiteral("[database]\ndriver=postgres\nserver=%1\nport=%2\ndatabase=postgres\n"
                             "user=%3\npassword=\"%4\"\n")
                  .arg(host)
                  .arg(port)
                  .arg(user, QString(password).replace(QLatin1Char('"'), QStringLiteral("\\\"")))
                  .toUtf8()));

    QStringList args{mode};
    if (mode == QLatin1String("--balance-report")) args << QStringLiteral("1");
    args << QStringLiteral("--config") << file;
    const cli::Result r = cli::run(args, cli::environment(home_.path()));
    QVERIFY2(r.finished, r.describe());
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 3);
    // The fixed text, then the driver's reason; never the password.
    QVERIFY2(r.errText().startsWith(BaglantiHatasi + QStringLiteral(" (")), r.describe());
    QVERIFY2(r.errText().contains(reason), r.describe());
    QVERIFY(r.errText().endsWith(QStringLiteral(")\n")));
    QCOMPARE(r.errText().count(QLatin1Char('\n')), 1);
    QCOMPARE(r.out, QByteArray());
    QVERIFY(!r.out.contains("Yanlis-Parola") && !r.err.contains("Yanlis-Parola"));
}

void TestCliConfig::missingSqliteFile_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("--once") << QStringLiteral("--once");
    QTest::newRow("--headless") << QStringLiteral("--headless");
}

void TestCliConfig::missingSqliteFile() {
    QFETCH(QString, mode);
    // A mistyped path must not quietly become a new, empty database.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("zorirederer.ini"));
    QVERIFY(cli::writeIni(file, "[database]\ndriver=sqlite\npath=yok.sqlite\n"));
    const cli::Result r =
        cli::run({mode, QStringLiteral("--config"), file}, cli::environment(home_.path()));
    QVERIFY2(r.finished, r.describe());
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(r.errText(),
             BaglantiHatasi + QStringLiteral(" (SQLite veritabanı dosyası bulunamadı: %1)\n")
                                  .arg(dir.filePath(QStringLiteral("yok.sqlite"))));
    QCOMPARE(r.out, QByteArray());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("yok.sqlite"))));
}

void TestCliConfig::usage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected");  // texts standard output must hold

    const QStringList options{
        "--config DOSYA", "--headless",  "--once", "--demo KLASÖR", "--balance-report DOSYAID",
        "--output DOSYA", "--test-mail", "--help", "--version"};
    QTest::newRow("--help") << QStringList{"--help"}
                            << (QStringList{"Kullanım: zorirederer [seçenekler]"} + options);
    QTest::newRow("-h") << QStringList{"-h"}
                        << (QStringList{"Kullanım: zorirederer [seçenekler]"} + options);
    QTest::newRow("help beside a settings file")
        << QStringList{"--config", "/yok/ayarlar.ini", "--help"}
        << QStringList{"Kullanım: zorirederer"};
    QTest::newRow("--version") << QStringList{"--version"}
                               << QStringList{"ZorirEderer Uyarlama: 1.0 Derleme: 10"};
}

void TestCliConfig::usage() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);

    const cli::Result r = cli::run(args, cli::environment(home_.path()));
    QVERIFY2(r.finished, r.describe());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    for (const QString& text : expected) QVERIFY2(r.outText().contains(text), qPrintable(text));
    // The default settings file the text names is the one under this user's configuration.
    if (args.contains(QStringLiteral("--help")))
        QVERIFY(r.outText().contains(
            QDir(home_.path()).filePath(QStringLiteral("config/zorirederer/zorirederer.ini"))));
}

void TestCliConfig::badCommandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option")
        << QStringList{"--bogus", "--once"} << "HATA: Bilinmeyen seçenek: --bogus";
    QTest::newRow("unknown option with a value")
        << QStringList{"--once", "--interval=5"} << "HATA: Bilinmeyen seçenek: --interval";
    // Mistyped words that name no window-less mode: the message still comes on standard error
    // instead of a window being tried.
    QTest::newRow("mistyped headless")
        << QStringList{"--hedless"} << "HATA: Bilinmeyen seçenek: --hedless";
    QTest::newRow("three dashes") << QStringList{"---once"} << "HATA: Bilinmeyen seçenek: ---once";
    QTest::newRow("value on a switch")
        << QStringList{"--once=3"} << "HATA: --once seçeneği bir değer almaz.";
    QTest::newRow("missing value") << QStringList{"--once", "--config"}
                                   << "HATA: --config seçeneğinden sonra bir değer yazılmalı.";
    QTest::newRow("empty demo folder")
        << QStringList{"--demo="} << "HATA: --demo seçeneğine bir klasör adı yazılmalı.";
    QTest::newRow("stray word") << QStringList{"--once", "fazladan"}
                                << "HATA: Beklenmeyen komut satırı bağımsız değişkeni: fazladan";
    QTest::newRow("two modes")
        << QStringList{"--demo", "d", "--test-mail"}
        << "HATA: --demo, --balance-report ve --test-mail birlikte kullanılamaz.";
    QTest::newRow("json without status")
        << QStringList{"--once", "--json"} << "HATA: --json yalnızca --status ile kullanılır.";
    QTest::newRow("status and retry together")
        << QStringList{"--status", "--retry", "all"}
        << "HATA: --status ve --retry birbiriyle ya da --demo, --balance-report, --test-mail ile "
           "birlikte kullanılamaz.";
    QTest::newRow("retry without a row")
        << QStringList{"--retry"} << "HATA: --retry seçeneğinden sonra bir değer yazılmalı.";
    QTest::newRow("output without report")
        << QStringList{"--once", "--output", "x.html"}
        << "HATA: --output yalnızca --balance-report ile kullanılır.";
}

void TestCliConfig::badCommandLine() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    QTemporaryDir work;
    const cli::Result r = cli::run(args, cli::environment(home_.path()), work.path());
    QVERIFY2(r.finished, r.describe());
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.errText(), message + QLatin1Char('\n'));
    QCOMPARE(r.out, QByteArray());
    // Nothing was started: no demo folder, no report file.
    QCOMPARE(QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

QTEST_GUILESS_MAIN(TestCliConfig)
#include "test_cli_config.moc"
