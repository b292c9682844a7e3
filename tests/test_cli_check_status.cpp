// How checks end, seen from outside: --status after checks whose mail server refuses the login
// while notices are due, the exit code for checks that failed or did not run lately, and a drain
// killed in the middle of a mail whose attachment files the next check removes.
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "demo/DemoData.h"
#include "support/FaultPeer.h"
#include "support/TestDatabase.h"
#include "test_cli_process.h"

namespace {

const QString Password = QStringLiteral("Gizli-Parola-1923");

// A customs database with the mail settings pointing at `port`, and a settings file for it.
struct Setup {
    explicit Setup(TestDatabase::Kind kind) : db(kind) {}
    mutable TestDatabase db;
    QTemporaryDir work;
    QString ini;

    bool prepare(quint16 port, int replyTimeout = 1) {
        ini = work.filePath(QStringLiteral("zorirederer.ini"));
        const DatabaseConfig c = db.config();
        QByteArray content = "[database]\ndriver=" + c.driver.toUtf8() + "\n";
        if (c.driver == QLatin1String("sqlite"))
            content += "path=" + c.path.toUtf8() + "\n";
        else
            content += "server=" + c.server.toUtf8() + "\nport=" + QByteArray::number(c.port) +
                       "\ndatabase=" + c.database.toUtf8() + "\nuser=" + c.user.toUtf8() + "\n";
        content += "[mail]\ntransport=smtp\nconnect_timeout=1\nreply_timeout=" +
                   QByteArray::number(replyTimeout) + "\n[paths]\nwork_dir=.\n";
        if (!cli::writeIni(ini, content)) return false;
        auto dm = db.open();
        if (!dm) return false;
        saveFaultPeerSettings(*dm, ini, port, Password);
        return true;
    }

    cli::Result run(const QStringList& args) const {
        return cli::run(args + QStringList{QStringLiteral("--config"), ini},
                        cli::environment(work.path()));
    }

    QString tempFolder() const { return work.filePath(QStringLiteral("epostatemp")); }
};

QStringList filesBelow(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

QJsonObject statusJson(const Setup& s, int& exitCode, QByteArray& raw) {
    const cli::Result r = s.run({QStringLiteral("--status"), QStringLiteral("--json")});
    exitCode = r.finished ? r.exitCode : -1;
    raw = r.out + r.err;
    return QJsonDocument::fromJson(r.out).object();
}

}  // namespace

class TestCliCheckStatus : public QObject {
    Q_OBJECT

private slots:
    void refusedLoginWithDueNotices_data() { addDatabaseRows(); }
    void refusedLoginWithDueNotices();
    void recentChecksDecide_data();
    void recentChecksDecide();
    void killedDrainLeavesNoRowFolder();
};

// Notices are due and queued mails wait, but the server refuses the login: nothing goes out.
// Each check says so and ends with 5; --status exits 7 and names the failure, whatever the
// queue's own rows show, and never quotes the password. The first check that gets its mail
// out makes the status good again.
void TestCliCheckStatus::refusedLoginWithDueNotices() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    FaultPeer peer(QStringLiteral("auth-535"));
    QVERIFY(peer.port() != 0);
    Setup s(kind);
    QVERIFY(s.prepare(peer.port()));
    {
        auto dm = s.db.connectOnly();
        QVERIFY(dm);
        DemoData::loadSample(*dm, QDate::currentDate());
    }

    for (int i = 0; i < 2; ++i) {
        const cli::Result r = s.run({QStringLiteral("--once")});
        QVERIFY2(r.finished && r.exitCode == 5, r.describe());
    }
    int code = -1;
    QByteArray raw;
    QJsonObject o = statusJson(s, code, raw);
    QVERIFY2(code == 7, raw);
    QVERIFY2(!raw.contains(Password.toUtf8()), raw);
    QCOMPARE(o.value("exit_code").toInt(), 7);
    QCOMPARE(o.value("failing_checks").toInt(), 1);
    QCOMPARE(o.value("recent_checks").toInt(), 1);
    // The queue's rows are only failing (a refused login never holds a row).
    QCOMPARE(o.value("held").toInt(), 0);
    const QJsonArray checks = o.value("checks").toArray();
    QCOMPARE(checks.size(), 1);
    const QJsonObject c = checks.first().toObject();
    QCOMPARE(c.value("program").toString(), QStringLiteral("tek kontrol"));
    QCOMPARE(c.value("outcome").toString(), QStringLiteral("failed"));
    QCOMPARE(c.value("error_kind").toString(), QStringLiteral("kimlik"));
    QVERIFY2(c.value("error").toString().contains(QStringLiteral("535")), raw);
    QVERIFY(c.value("recent").toBool());
    QVERIFY(!c.value("end").toString().isEmpty());

    const cli::Result text = s.run({QStringLiteral("--status")});
    QVERIFY2(text.exitCode == 7, text.describe());
    QVERIFY2(text.outText().contains(QStringLiteral("BAŞARISIZ")), text.describe());
    QVERIFY2(text.outText().contains(QStringLiteral("Hata     : kimlik: ")), text.describe());

    QVERIFY(peer.setFault(QStringLiteral("none")));
    const cli::Result ok = s.run({QStringLiteral("--once")});
    QVERIFY2(ok.finished && ok.exitCode == 0, ok.describe());
    QVERIFY(peer.accepted() > 0);
    o = statusJson(s, code, raw);
    QVERIFY2(code == 0, raw);
    QCOMPARE(o.value("failing_checks").toInt(), 0);
    QCOMPARE(o.value("checks").toArray().first().toObject().value("outcome").toString(),
             QStringLiteral("ok"));
}

// Which checks count: those that started within the last two intervals of the settings row
// (here 10 minutes, so 20). The status is a problem when the latest check of any of them
// failed, or when there is none.
void TestCliCheckStatus::recentChecksDecide_data() {
    // One check per program: "outcome minutes-ago", outcome as stored.
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("recent");
    QTest::addColumn<int>("failing");
    QTest::newRow("no check ever") << QStringList{} << 7 << 0 << 0;
    QTest::newRow("a good check long ago") << QStringList{"basarili 45"} << 7 << 0 << 0;
    QTest::newRow("a good check lately") << QStringList{"basarili 5"} << 0 << 1 << 0;
    QTest::newRow("a failed check lately") << QStringList{"basarisiz 5"} << 7 << 1 << 1;
    QTest::newRow("an old failure of a program gone, a good check lately")
        << QStringList{"basarisiz 300", "basarili 3"} << 0 << 1 << 0;
    QTest::newRow("one program fails while another succeeds")
        << QStringList{"basarili 2", "basarisiz 15"} << 7 << 2 << 1;
    QTest::newRow("skipped while another program does the work")
        << QStringList{"atlandi 1", "basarili 12"} << 0 << 2 << 0;
    QTest::newRow("a check running now") << QStringList{"suruyor 1"} << 0 << 1 << 0;
    QTest::newRow("a check that hangs for longer than two intervals")
        << QStringList{"suruyor 25"} << 7 << 0 << 0;
}

void TestCliCheckStatus::recentChecksDecide() {
    QFETCH(QStringList, checks);
    QFETCH(int, exitCode);
    QFETCH(int, recent);
    QFETCH(int, failing);
    Setup s(TestDatabase::Kind::Sqlite);
    QVERIFY(s.prepare(1));
    {
        auto dm = s.db.connectOnly();
        QVERIFY(dm);
        dm->exec(QStringLiteral("UPDATE MESAJAYAR SET KONTROLDAKIKAARALIGI = 10"));
        const QDateTime now = QDateTime::currentDateTime();
        int n = 0;
        for (const QString& c : checks) {
            const QString outcome = c.section(QLatin1Char(' '), 0, 0);
            const QDateTime start = now.addSecs(-60 * c.section(QLatin1Char(' '), 1).toInt());
            ++n;
            dm->exec(QStringLiteral("INSERT INTO KONTROLDURUMU (PROGRAMKIMLIGI, PROGRAM, "
                                    "BILGISAYAR, KULLANICI, BASLANGIC, BITIS, SONUC, HATATURU, "
                                    "HATA, GONDERILEMEYEN) VALUES (?, 'hizmet', ?, 'zr', ?, ?, ?, "
                                    "?, ?, 0)"),
                     {QStringLiteral("pc%1/zr/hizmet").arg(n), QStringLiteral("pc%1").arg(n), start,
                      outcome == QLatin1String("suruyor") ? QVariant() : QVariant(start), outcome,
                      outcome == QLatin1String("basarisiz") ? QVariant(QStringLiteral("dosya"))
                                                            : QVariant(),
                      outcome == QLatin1String("basarisiz")
                          ? QVariant(QStringLiteral("Ek dosyası yazılamadı"))
                          : QVariant()});
        }
    }
    int code = -1;
    QByteArray raw;
    const QJsonObject o = statusJson(s, code, raw);
    QVERIFY2(code == exitCode, raw);
    QCOMPARE(o.value("check_interval_minutes").toInt(), 10);
    QCOMPARE(o.value("recent_checks").toInt(), recent);
    QCOMPARE(o.value("failing_checks").toInt(), failing);
    QCOMPARE(o.value("checks").toArray().size(), checks.size());
    const cli::Result text = s.run({QStringLiteral("--status")});
    QCOMPARE(text.exitCode, exitCode);
    QCOMPARE(text.outText().contains(QStringLiteral("hiçbir program kontrol yapmadı")),
             recent == 0);
}

// A drain is killed (SIGKILL) while its mail, attachments written, waits for the server's answer
// at the end of the data. The attachment files of that row are customer data: the next check
// removes them (and leaves another database's folder in the same work folder alone), then the
// mail goes out and nothing of it stays in the work folder.
void TestCliCheckStatus::killedDrainLeavesNoRowFolder() {
    FaultPeer peer(QStringLiteral("data-silent"));
    QVERIFY(peer.port() != 0);
    Setup s(TestDatabase::Kind::Sqlite);
    QVERIFY(s.prepare(peer.port(), 60));
    {
        auto dm = s.db.connectOnly();
        QVERIFY(dm);
        dm->exec(
            QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, MESAJTIPI, "
                           "KONU, MESAJ, EKI1ADI, EKI1) VALUES (0, 'alici@ornek.com.tr', 1, "
                           "1, 'Fatura', 'ileti', 'fatura.pdf', 'gizli içerik')"));
    }
    const QString otherDatabase =
        QDir(s.tempFolder()).filePath(QStringLiteral("0123456789abcdef/1-aa/3-Xx/1/baska.pdf"));
    QVERIFY(QDir().mkpath(QFileInfo(otherDatabase).absolutePath()));
    QFile other(otherDatabase);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    QProcess drain;
    drain.setProcessEnvironment(cli::environment(s.work.path()));
    drain.start(cli::binary(), {QStringLiteral("--once"), QStringLiteral("--config"), s.ini});
    QVERIFY(drain.waitForStarted(30000));
    // Until the mail's data is on the server's side.
    for (int i = 0; i < 3000 && !peer.commands().join(' ').contains(QStringLiteral("DATA")); ++i)
        QThread::msleep(10);
    QVERIFY2(peer.commands().join(' ').contains(QStringLiteral("DATA")),
             qPrintable(peer.commands().join(' ')));
    const QStringList during = filesBelow(s.tempFolder());
    QVERIFY2(during.filter(QStringLiteral("fatura.pdf")).size() == 1, qPrintable(during.join(' ')));
    drain.kill();
    QVERIFY(drain.waitForFinished(30000));
    QCOMPARE(filesBelow(s.tempFolder()), during);

    QVERIFY(peer.setFault(QStringLiteral("none")));
    const cli::Result r = s.run({QStringLiteral("--once")});
    QVERIFY2(r.finished && r.exitCode == 0, r.describe());
    QCOMPARE(peer.accepted(), 1);
    QCOMPARE(filesBelow(s.tempFolder()), QStringList{"0123456789abcdef/1-aa/3-Xx/1/baska.pdf"});
}

QTEST_GUILESS_MAIN(TestCliCheckStatus)
#include "test_cli_check_status.moc"
