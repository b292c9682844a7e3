// The binary's answers to a faulty start: bad settings files, a database it cannot reach, and
// command lines it does not understand. Each fault gets its own Turkish message and exit code.
#include <fcntl.h>
#include <pty.h>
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

const QString DatabaseUnreachable = QStringLiteral(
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
    void missingSettingsFile_data();
    void missingSettingsFile();
    void unknownSettingsKeys_data();
    void unknownSettingsKeys();
    void balanceReportNeverToATerminal_data();
    void balanceReportNeverToATerminal();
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
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QString>("message");  // %1: the settings file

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
        << "--once" << QByteArray("[database]\ndriver=sqlite\npath=x.sqlite\nsunucu adi\n") << false
        << "HATA: Ayar dosyası okunamadı (biçim hatası, satır 4): %1";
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
        << "HATA: Ayar dosyasında bilinmeyen tls değeri \"always\" (try, required veya off olmalı): %1";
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
    QVERIFY(cli::writeIni(file, ini));
    if (unreadable) QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));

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

// No settings file yet, as at a newcomer's first start: whatever the run, the message names
// the file looked for and an example that is there, and the command it gives, run as it is
// written, makes the settings file from that example (owner-only), also where the path holds
// a blank and a quote. The tray program shows the same in a box that waits for the operator.
void TestCliConfig::missingSettingsFile_data() {
    QTest::addColumn<QStringList>("mode");  // empty: the tray program
    QTest::addColumn<QString>("fileName");
    QTest::newRow("--once") << QStringList{"--once"} << "zorirederer.ini";
    QTest::newRow("--headless") << QStringList{"--headless"} << "zorirederer.ini";
    QTest::newRow("--status, blank and quote in the path")
        << QStringList{"--status"} << "ayar klasörü/Ali'nin ayarları.ini";
    QTest::newRow("tray program") << QStringList{} << "zorirederer.ini";
    QTest::newRow("tray program, blank and quote in the path")
        << QStringList{} << "ayar klasörü/Ali'nin ayarları.ini";
}

void TestCliConfig::missingSettingsFile() {
    QFETCH(QStringList, mode);
    QFETCH(QString, fileName);

    QTemporaryDir dir;
    const QString file = dir.filePath(fileName);
    const QStringList args = mode + QStringList{QStringLiteral("--config"), file};
    QString err;
    if (mode.isEmpty()) {
        // The tray program: the box waits, so the text comes on standard error while the
        // program still runs; the end of the session then ends it.
        QProcess tray;
        tray.setProcessEnvironment(cli::environment(home_.path()));
        tray.setReadChannel(QProcess::StandardError);
        tray.start(cli::binary(), args);
        QVERIFY(tray.waitForStarted(30000));
        QByteArray raw;
        while (!raw.contains("--demo") && tray.waitForReadyRead(30000))
            raw += tray.readAllStandardError();
        err = QString::fromUtf8(raw);
        QCOMPARE(tray.state(), QProcess::Running);
        tray.terminate();
        QVERIFY(tray.waitForFinished(30000));
        QCOMPARE(tray.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tray.exitCode(), 2);
    } else {
        const cli::Result r = cli::run(args, cli::environment(home_.path()));
        QVERIFY2(r.finished, r.describe());
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QByteArray());
        err = r.errText();
    }

    const QStringList lines = err.split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("HATA: Ayar dosyası bulunamadı: ") + file);
    const QStringList exampleLine = lines.filter(QStringLiteral("Örnek ayar dosyası: "));
    QCOMPARE(exampleLine.size(), 1);
    const QString example = exampleLine.first().mid(exampleLine.first().indexOf(u':') + 2);
    QVERIFY2(example.endsWith(QStringLiteral("/zorirederer.ini.example")), qPrintable(example));
    QFile exampleFile(example);
    QVERIFY2(exampleFile.open(QIODevice::ReadOnly), qPrintable(example));
    const qsizetype commandAt =
        lines.indexOf(QStringLiteral("Ayar dosyasını örnekten oluşturmak için:")) + 1;
    QVERIFY2(commandAt > 0 && commandAt < lines.size(), qPrintable(err));
    QVERIFY(lines.at(commandAt).startsWith(QStringLiteral("    ")));
    QVERIFY(err.contains(QStringLiteral("zorirederer --demo ")));

    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), lines.at(commandAt).trimmed()});
    QVERIFY(shell.waitForFinished(30000));
    QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError());
    QFile made(file);
    QVERIFY2(made.open(QIODevice::ReadOnly), qPrintable(lines.at(commandAt)));
    QCOMPARE(made.readAll(), exampleFile.readAll());
    QCOMPARE(made.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                   QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
}

// A key the program does not know, in a section it knows (or a section it does not know): one
// warning line naming it, its line and the nearest known key, and the run goes on with the
// file. Key names ignore case, so a key in capitals is no unknown key.
void TestCliConfig::unknownSettingsKeys_data() {
    QTest::addColumn<QByteArray>("extra");      // lines after the database section
    QTest::addColumn<QStringList>("warnings");  // %1: the settings file

    QTest::newRow("mistyped time-out")
        << QByteArray("[mail]\nconect_timeout=5\n")
        << QStringList{
               "UYARI: Ayar dosyasının [mail] bölümünde bilinmeyen ayar "
               "\"conect_timeout\" (satır 6) yok sayıldı; en yakın bilinen ayar: "
               "connect_timeout. Dosya: %1"};
    QTest::newRow("two in one file, in file order")
        << QByteArray("[mail]\ntls_verfy=false\n[paths]\nworkdir=.\n")
        << QStringList{
               "UYARI: Ayar dosyasının [mail] bölümünde bilinmeyen ayar \"tls_verfy\" "
               "(satır 6) yok sayıldı; en yakın bilinen ayar: tls_verify. Dosya: %1",
               "UYARI: Ayar dosyasının [paths] bölümünde bilinmeyen ayar \"workdir\" "
               "(satır 8) yok sayıldı; en yakın bilinen ayar: work_dir. Dosya: %1"};
    QTest::newRow("unknown section")
        << QByteArray("[genel]\nlocale=tr_TR\n")
        << QStringList{
               "UYARI: Ayar dosyasında bilinmeyen bölüm [genel]: içindeki \"locale\" "
               "ayarı (satır 6) yok sayıldı; en yakın bilinen bölüm: [general]. Dosya: %1"};
    QTest::newRow("known keys in capitals")
        << QByteArray("[MAIL]\nConnect_Timeout=5\n") << QStringList{};
    QTest::newRow("no unknown key") << QByteArray("[mail]\ntls=try\n") << QStringList{};
}

void TestCliConfig::unknownSettingsKeys() {
    QFETCH(QByteArray, extra);
    QFETCH(QStringList, warnings);

    TestDatabase db(TestDatabase::Kind::Sqlite);
    QVERIFY(db.open());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("zorirederer.ini"));
    QVERIFY(cli::writeIni(file, "[database]\ndriver=sqlite\n; the file of the test\npath=" +
                                    db.config().path.toUtf8() + "\n" + extra));
    // --status: its console lines go to standard error, the queue's state to standard output.
    const cli::Result r = cli::run({QStringLiteral("--status"), QStringLiteral("--config"), file},
                                   cli::environment(home_.path()));
    QVERIFY2(r.finished, r.describe());
    // The run goes on with the file: no settings error (2), the queue's state is there.
    QVERIFY2(r.status == QProcess::NormalExit && r.exitCode != 2, r.describe());
    QVERIFY(r.outText().contains(QStringLiteral("Kuyruktaki e-posta sayısı")));
    QStringList got;
    const QString format = cli::consoleTexts(r.err, got);
    QVERIFY2(format.isEmpty(), qPrintable(format));
    for (QString& w : warnings) w = w.arg(file);
    QCOMPARE(got, warnings);
}

// The balance list is a Windows-1254 document: to a terminal it is refused, saying how to get
// it into a file, before any settings file or database is touched; into a pipe the run goes
// on (here as far as the missing settings file).
void TestCliConfig::balanceReportNeverToATerminal_data() {
    QTest::addColumn<bool>("terminal");
    QTest::newRow("terminal") << true;
    QTest::newRow("pipe") << false;
}

void TestCliConfig::balanceReportNeverToATerminal() {
    QFETCH(bool, terminal);
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("yok.ini"));
    int master = -1, slave = -1;
    if (terminal) QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    QProcess p;
    p.setProcessEnvironment(cli::environment(home_.path()));
    if (terminal) p.setChildProcessModifier([slave] { ::dup2(slave, STDOUT_FILENO); });
    p.start(cli::binary(), {QStringLiteral("--balance-report"), QStringLiteral("42"),
                            QStringLiteral("--config"), missing});
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 2);
    if (terminal) {
        ::close(slave);
        QCOMPARE(err,
                 QStringLiteral("HATA: Bakiye listesi Windows-1254 kodlu bir HTML belgesidir; "
                                "terminale yazılmaz. Bir dosyaya yazmak için --output ekleyiniz "
                                "(örneğin --output bakiye-42.html) ya da çıktıyı bir dosyaya "
                                "yönlendiriniz (> bakiye-42.html).\n"));
        // Nothing reached the terminal.
        char buffer[256];
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        QVERIFY(::read(master, buffer, sizeof buffer) <= 0);
        ::close(master);
    } else {
        QVERIFY2(err.startsWith(QStringLiteral("HATA: Ayar dosyası bulunamadı: ") + missing),
                 qPrintable(err));
    }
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
    QVERIFY2(r.errText().startsWith(DatabaseUnreachable + QStringLiteral(" (")), r.describe());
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
             DatabaseUnreachable + QStringLiteral(" (SQLite veritabanı dosyası bulunamadı: %1)\n")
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
    // What a newcomer without a settings file needs: where the example is, how to make the
    // file from it.
    const QStringList firstStart{
        "Örnek ayar dosyası: /usr/share/doc/zorirederer/zorirederer.ini.example",
        "    install -D -m 600 /usr/share/doc/zorirederer/zorirederer.ini.example "};
    QTest::newRow("--help") << QStringList{"--help"}
                            << (QStringList{"Kullanım: zorirederer [seçenekler]"} + options +
                                firstStart);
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

    // No display at all (help2man and a service's shell have none), and no settings file.
    QProcessEnvironment env = cli::environment(home_.path());
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    const cli::Result r = cli::run(args, env);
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
        << QStringList{"--once", "--json"}
        << "HATA: --json yalnızca --status ya da --forecast ile kullanılır.";
    QTest::newRow("forecast with another command")
        << QStringList{"--forecast", "3", "--status"}
        << "HATA: --forecast başka bir komutla birlikte kullanılamaz.";
    QTest::newRow("forecast days and a stray word")
        << QStringList{"--forecast", "3", "4"}
        << "HATA: Beklenmeyen komut satırı bağımsız değişkeni: 4";
    QTest::newRow("status and retry together")
        << QStringList{"--status", "--retry", "all"}
        << "HATA: --status ve --retry birbiriyle ya da --demo, --balance-report, --test-mail ile "
           "birlikte kullanılamaz.";
    QTest::newRow("retry without a row")
        << QStringList{"--retry"} << "HATA: --retry seçeneğinden sonra bir değer yazılmalı.";
    // A value is never taken from the next option.
    QTest::newRow("option where the row id goes")
        << QStringList{"--retry", "--config", "x.ini"}
        << "HATA: --retry seçeneğinden sonra bir değer yazılmalı; --config bir seçenek. \"-\" ile "
           "başlayan bir değer --retry=DEĞER biçiminde yazılır.";
    QTest::newRow("option where the file goes")
        << QStringList{"--balance-report", "7", "--output", "--config", "x.ini"}
        << "HATA: --output seçeneğinden sonra bir değer yazılmalı; --config bir seçenek. \"-\" "
           "ile başlayan bir değer --output=DEĞER biçiminde yazılır.";
    QTest::newRow("short option where the settings file goes")
        << QStringList{"--config", "-h"}
        << "HATA: --config seçeneğinden sonra bir değer yazılmalı; -h bir seçenek. \"-\" ile "
           "başlayan bir değer --config=DEĞER biçiminde yazılır.";
    QTest::newRow("end of options where the folder goes")
        << QStringList{"--demo", "--"}
        << "HATA: --demo seçeneğinden sonra bir değer yazılmalı; -- bir seçenek. \"-\" ile "
           "başlayan bir değer --demo=DEĞER biçiminde yazılır.";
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
