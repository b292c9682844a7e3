// Several workstations on one database, as real processes: two `--once` runs started together
// on one PostgreSQL database or one SQLite file deliver every queued mail and every due notice
// exactly once; a run that finds the check lock held says so and ends well; a holder killed
// mid-check leaves the lock to the next one; a drain killed at random moments loses no mail.
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "data/DataModule.h"
#include "data/OwnTables.h"
#include "data/SqlValue.h"
#include "demo/DemoData.h"
#include "demo/StandInSchema.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "rules/Check.h"
#include "support/SmtpPeer.h"
#include "support/TestDatabase.h"
#include "test_cli_process.h"

namespace {

// One workstation: its own work folder, settings file, key file and pickup folder, on the
// shared database.
struct Workstation {
    QTemporaryDir work;
    QString ini;
    QString outbox;

    bool prepare(const DatabaseConfig& c, const QString& transport) {
        ini = work.filePath(QStringLiteral("zorirederer.ini"));
        outbox = work.filePath(QStringLiteral("outbox"));
        QByteArray text = "[database]\ndriver=" + c.driver.toUtf8() + "\n";
        if (c.driver == QLatin1String("sqlite")) {
            text += "path=" + c.path.toUtf8() + "\n";
        } else {
            text += "server=" + c.server.toUtf8() + "\nport=" + QByteArray::number(c.port) +
                    "\ndatabase=" + c.database.toUtf8() + "\nuser=" + c.user.toUtf8() + "\n";
        }
        text += "[mail]\ntransport=" + transport.toUtf8() + "\npickup_dir=outbox\n";
        text += "[paths]\nwork_dir=.\n";
        return cli::writeIni(ini, text);
    }

    QStringList args() const { return {QStringLiteral("--once"), QStringLiteral("--config"), ini}; }
    QProcessEnvironment env() const { return cli::environment(work.path()); }

    QList<ParsedMail> mails() const {
        const QDir d(outbox);
        QStringList paths;
        for (const QString& name : d.entryList({QStringLiteral("*.eml")}, QDir::Files))
            paths << d.filePath(name);
        QList<ParsedMail> out;
        QString error;
        if (!ParsedMail::parseFiles(paths, out, error))
            qFatal("unreadable mail in %s: %s", qPrintable(outbox), qPrintable(error));
        return out;
    }
};

// The shared database with the program's tables and its settings row. The first workstation's
// key file is copied to the second, as the README asks.
bool setUp(TDM1& dm, Workstation& first, Workstation& second, int smtpPort = 25) {
    try {
        SecretBox secretBox(SecretBox::keyFileFor(first.ini));
        SettingsStore settings(dm, secretBox);
        settings.AyarlariGetir();
        SettingsRecord record = settings.record();
        record.msj_ePostaAcik = true;
        record.msj_ePostaHesapAdi = QStringLiteral("gonderen@ornek-gumruk.com.tr");
        record.msj_ePostaSunucuAdi = QStringLiteral("127.0.0.1");
        record.msj_ePostaSunucuPort = smtpPort;
        record.msj_ePostaSaatlikMailAdet = 100000;
        settings.AyarlariKaydet(record);
    } catch (const DatabaseError& e) {
        qWarning("settings row could not be written: %s", qPrintable(e.text()));
        return false;
    }
    const QString key = SecretBox::keyFileFor(first.ini);
    return !QFile::exists(key) || QFile::copy(key, SecretBox::keyFileFor(second.ini));
}

void enqueue(const TDM1& dm, int count) {
    dm.transaction();
    for (int i = 1; i <= count; ++i)
        dm.exec(QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID,KIMEGIDECEK,KONUTURU,MESAJTIPI,KONU,"
                               "MESAJ,EKI1ADI,EKI1) VALUES (0,?,1,1,?,'Gövde','ek.txt',?)"),
                {QStringLiteral("alici%1@ornek.com.tr").arg(i), QStringLiteral("Kuyruk %1").arg(i),
                 QStringLiteral("ek %1").arg(i)});
    dm.commit();
}

int say(const TDM1& dm, const QString& sql) {
    return static_cast<int>(SqlValue::integer(dm.readAll(sql).first().value(0)));
}

// PostgreSQL lets a killed process's advisory lock go once it has seen its connection close.
bool lockWasReleased(const TDM1& dm, TestDatabase::Kind kind) {
    if (kind != TestDatabase::Kind::Postgres) return true;
    QDeadlineTimer sure(30000);
    while (!sure.hasExpired()) {
        if (say(dm, QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND "
                                   "database = (SELECT oid FROM pg_database WHERE datname = "
                                   "current_database())")) == 0)
            return true;
        QThread::msleep(20);
    }
    return false;
}

QSet<QString> subjects(const TDM1& dm, const QString& table) {
    QSet<QString> out;
    for (const QSqlRecord& r : dm.readAll(QStringLiteral("SELECT KONU FROM ") + table +
                                          QStringLiteral(" WHERE KONU LIKE 'Kuyruk %'")))
        out.insert(SqlValue::text(r.value(0)));
    return out;
}

QStringList textsOf(const cli::Result& r) {
    QStringList texts;
    const QString error = cli::consoleTexts(r.out, texts);
    if (!error.isEmpty()) texts << error;
    return texts;
}

}  // namespace

class TestCliWorkstations : public QObject {
    Q_OBJECT

private slots:
    void everyMailGoesOnce_data();
    void everyMailGoesOnce();
    void heldLock_data() { addDatabaseRows(); }
    void heldLock();
    void killedDrain_data() { addDatabaseRows(); }
    void killedDrain();
    void concurrentFirstStarts_data() { addDatabaseRows(); }
    void concurrentFirstStarts();
};

void TestCliWorkstations::everyMailGoesOnce_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("path");  // how the second workstation reaches a SQLite file
    for (const char* db : {"sqlite", "postgres"})
        for (int attempt = 1; attempt <= 2; ++attempt)
            QTest::addRow("%s deneme %d", db, attempt) << QString::fromLatin1(db) << "ayni";
    // The lock and the Message-IDs follow the file, not the spelling of its path.
    QTest::newRow("sqlite sembolik bag") << "sqlite"
                                         << "sembolik";
    QTest::newRow("sqlite sabit bag") << "sqlite"
                                      << "sabit";
}

void TestCliWorkstations::everyMailGoesOnce() {
    QFETCH(QString, db);
    QFETCH(QString, path);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    Workstation first, second;
    DatabaseConfig secondPath = tdb.config();
    if (path == QLatin1String("sembolik")) {
        secondPath.path = second.work.filePath(QStringLiteral("bag.sqlite"));
        QVERIFY(QFile::link(tdb.config().path, secondPath.path));
    } else if (path == QLatin1String("sabit")) {
        secondPath.path = second.work.filePath(QStringLiteral("sabit.sqlite"));
        // Made while no program has the file open, as an administrator would.
        dm->DataModuleDestroy();
        QCOMPARE(::link(QFile::encodeName(tdb.config().path).constData(),
                        QFile::encodeName(secondPath.path).constData()),
                 0);
        QVERIFY(dm->open());
    }
    QVERIFY(first.prepare(tdb.config(), QStringLiteral("pickup")));
    QVERIFY(second.prepare(secondPath, QStringLiteral("pickup")));
    QVERIFY(setUp(*dm, first, second));
    DemoData::loadSample(*dm, QDate::currentDate());
    enqueue(*dm, 200);
    const int inQueue = say(*dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE"));
    const int logBefore = say(*dm, QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG"));
    // A program that holds the file open keeps its journal as it found it: the test's own
    // connection stands aside while the two run.
    if (path == QLatin1String("sabit")) dm->DataModuleDestroy();

    QProcess p1, p2;
    p1.setProcessEnvironment(first.env());
    p2.setProcessEnvironment(second.env());
    p1.start(cli::binary(), first.args());
    p2.start(cli::binary(), second.args());
    QVERIFY(p1.waitForFinished(120000));
    QVERIFY(p2.waitForFinished(120000));
    QCOMPARE(p1.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p2.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p1.exitCode() == 0, p1.readAllStandardOutput() + p1.readAllStandardError());
    QVERIFY2(p2.exitCode() == 0, p2.readAllStandardOutput() + p2.readAllStandardError());
    if (!dm->isOpen()) QVERIFY(dm->open());

    // Every mail went out once: as many mails as new log rows, every Message-ID once, and the
    // log holds exactly the Message-IDs that went.
    const QList<ParsedMail> mails = first.mails() + second.mails();
    QSet<QString> ids;
    int fromQueue = 0;
    for (const ParsedMail& m : mails) {
        const QString messageId = m.header(QStringLiteral("Message-ID"));
        QVERIFY2(!ids.contains(messageId), qPrintable(messageId + " went out twice"));
        ids.insert(messageId);
        if (messageId.startsWith(QLatin1String("<kuyruk."))) ++fromQueue;
        // Each mail carries its own attachment.
        const QString subject = m.header(QStringLiteral("Subject"));
        if (subject.startsWith(QLatin1String("Kuyruk "))) {
            QCOMPARE(m.attachments.size(), 1);
            QCOMPARE(QString::fromUtf8(m.attachments[0].data), QStringLiteral("ek ") + subject.mid(7));
        }
    }
    QCOMPARE(fromQueue, inQueue);
    QVERIFY2(mails.size() > inQueue, "the due notices went out too");
    QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")), 0);
    QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG")) - logBefore,
             int(mails.size()));
    QSet<QString> logged;
    for (const QSqlRecord& r :
         dm->readAll(QStringLiteral("SELECT MESAJID FROM GIDENMESAJLOG WHERE MESAJID IS NOT NULL")))
        logged.insert(SqlValue::text(r.value(0)));
    QCOMPARE(logged, ids);
}

// A holder sits mid-check (its SMTP server never answers): the other run says so and ends with
// 0, sending nothing. Killed outright, the holder leaves the lock to the next run.
void TestCliWorkstations::heldLock() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    Workstation holder, other;
    QVERIFY(holder.prepare(tdb.config(), QStringLiteral("smtp")));
    QVERIFY(other.prepare(tdb.config(), QStringLiteral("pickup")));
    QVERIFY(setUp(*dm, holder, other, silent.serverPort()));
    enqueue(*dm, 1);

    QProcess p;
    p.setProcessEnvironment(holder.env());
    p.start(cli::binary(), holder.args());
    QVERIFY(p.waitForStarted());
    // Its connection to the mail server means it holds the lock and is sending.
    QVERIFY2(silent.waitForNewConnection(60000), "the holder never reached its mail server");

    const cli::Result skipped = cli::run(other.args(), other.env());
    QVERIFY2(skipped.finished, skipped.describe());
    QCOMPARE(skipped.exitCode, 0);
    QCOMPARE(textsOf(skipped), QStringList{Check::skippedLine()});
    QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")), 1);
    QVERIFY(other.mails().isEmpty());

    p.kill();
    QVERIFY(p.waitForFinished());
    QVERIFY(lockWasReleased(*dm, kind));

    const cli::Result next = cli::run(other.args(), other.env());
    QVERIFY2(next.finished, next.describe());
    QCOMPARE(next.exitCode, 0);
    const QStringList rows = textsOf(next);
    QVERIFY2(!rows.contains(Check::skippedLine()), qPrintable(rows.join('\n')));
    QCOMPARE(rows.last(), QStringLiteral("İşlemler tamamlandı."));
    QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")), 0);
    QCOMPARE(other.mails().size(), 1);
}

// A drain over SMTP killed outright (SIGKILL) at a random moment, three times: every row is
// either logged and gone or still queued, no log row stands for a mail the server did not take,
// and at most one mail the server took is still queued (it goes again, with the same
// Message-ID, at the next check). A last run sends the rest.
void TestCliWorkstations::killedDrain() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    SmtpPeer peer;
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    Workstation station, spare;
    QVERIFY(station.prepare(tdb.config(), QStringLiteral("smtp")));
    QVERIFY(spare.prepare(tdb.config(), QStringLiteral("smtp")));
    QVERIFY(setUp(*dm, station, spare, peer.port()));
    const int count = 40;
    enqueue(*dm, count);
    // Writing a log row takes long here (10-20 ms), longer than the next mail's whole exchange:
    // a drain that handed the next mail over before the log row stood would now and then be
    // killed with two mails out and unlogged.
    if (kind == TestDatabase::Kind::Sqlite) {
        dm->exec(QStringLiteral("CREATE TABLE YAVASLATICI (X INTEGER)"));
        dm->exec(
            QStringLiteral("INSERT INTO YAVASLATICI WITH RECURSIVE r(i) AS (SELECT 1 UNION "
                           "ALL SELECT i + 1 FROM r WHERE i < 700) SELECT i FROM r"));
        dm->exec(
            QStringLiteral("CREATE TRIGGER LOG_YAVAS AFTER INSERT ON GIDENMESAJLOG BEGIN "
                           "SELECT COUNT(*) FROM YAVASLATICI a, YAVASLATICI b; END"));
    } else {
        dm->exec(
            QStringLiteral("CREATE FUNCTION log_yavas() RETURNS trigger AS $$ BEGIN "
                           "PERFORM pg_sleep(0.015); RETURN NEW; END $$ LANGUAGE plpgsql"));
        dm->exec(
            QStringLiteral("CREATE TRIGGER log_yavas AFTER INSERT ON GIDENMESAJLOG FOR "
                           "EACH ROW EXECUTE FUNCTION log_yavas()"));
    }
    QSet<QString> all;
    for (int i = 1; i <= count; ++i) all.insert(QStringLiteral("Kuyruk %1").arg(i));

    auto takenSubjects = [&peer] {
        QStringList out;
        for (const SmtpPeer::Received& r : peer.received())
            out << r.parsed.header(QStringLiteral("Subject"));
        return out;
    };

    int kills = 0;
    for (int round = 0; round < 3; ++round) {
        const int inQueue = say(*dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE"));
        if (inQueue < 2) break;
        const int target =
            peer.receivedCount() + 1 + int(QRandomGenerator::global()->bounded(inQueue - 1));
        QProcess p;
        p.setProcessEnvironment(station.env());
        p.start(cli::binary(), station.args());
        QVERIFY(p.waitForStarted());
        QDeadlineTimer sure(120000);
        while (peer.receivedCount() < target && p.state() == QProcess::Running && !sure.hasExpired())
            QThread::usleep(200);
        // Anywhere within the writing of that mail's log row or the next one's.
        QThread::usleep(QRandomGenerator::global()->bounded(25000u));
        p.kill();
        QVERIFY(p.waitForFinished());
        ++kills;
        qInfo("%d. öldürme: sunucu %d mail almıştı", kills, peer.receivedCount());
        QVERIFY(lockWasReleased(*dm, kind));

        const QSet<QString> logged = subjects(*dm, QStringLiteral("GIDENMESAJLOG"));
        const QSet<QString> leftInQueue = subjects(*dm, QStringLiteral("EPOSTAQUE"));
        const QStringList takenList = takenSubjects();
        const QSet<QString> taken(takenList.cbegin(), takenList.cend());
        QVERIFY2(!logged.intersects(leftInQueue), "a row both logged and queued");
        QCOMPARE(logged + leftInQueue, all);
        QVERIFY2(taken.contains(logged), "a log row for a mail the server never took");
        QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG WHERE KONU LIKE "
                                         "'Kuyruk %'")),
                 int(logged.size()));
        const QSet<QString> notLogged = taken - logged;
        QVERIFY2(notLogged.size() <= 1,
                 qPrintable(QStringList(notLogged.cbegin(), notLogged.cend()).join(", ")));
    }

    const cli::Result son = cli::run(station.args(), station.env());
    QVERIFY2(son.finished, son.describe());
    QCOMPARE(son.exitCode, 0);
    QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")), 0);
    QCOMPARE(subjects(*dm, QStringLiteral("GIDENMESAJLOG")), all);
    QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG WHERE KONU LIKE "
                                     "'Kuyruk %'")),
             count);
    // Each kill may have cost one mail twice, never more.
    const QStringList takenList = takenSubjects();
    QVERIFY(takenList.size() >= count);
    QVERIFY2(takenList.size() <= count + kills, qPrintable(takenList.join(", ")));
    QCOMPARE(QSet<QString>(takenList.cbegin(), takenList.cend()), all);
}

// Three programs start together on a customs database the program never ran on: they upgrade
// it one after another (the upgrade takes the database's lock), so all three end well and the
// database has every table and column once, and one identifier.
void TestCliWorkstations::concurrentFirstStarts() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    {
        auto dm = tdb.connectOnly();
        QVERIFY(dm);
        StandInSchema::build(*dm);
    }
    Workstation stations[3];
    QProcess processes[3];
    for (int i = 0; i < 3; ++i) {
        QVERIFY(stations[i].prepare(tdb.config(), QStringLiteral("pickup")));
        processes[i].setProcessEnvironment(stations[i].env());
    }
    for (int i = 0; i < 3; ++i) processes[i].start(cli::binary(), stations[i].args());
    for (QProcess& p : processes) {
        QVERIFY(p.waitForFinished(120000));
        const QByteArray output = p.readAllStandardOutput() + p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, output);
        QVERIFY2(!output.contains("HATA"), output);
    }

    auto dm = tdb.connectOnly();
    QVERIFY(dm);
    for (const TableDefinition& t : {OwnTables::messagePlan(), OwnTables::sentMessageLog(),
                                     OwnTables::settingsRow(), OwnTables::alternativeClosings(),
                                     OwnTables::queueAttempts(), OwnTables::databaseIdentity()})
        QVERIFY2(!dm->readAll(dm->dialect().tableExistsQuery(t.name)).isEmpty(), qPrintable(t.name));
    for (const auto& [table, column] : {std::pair{"KALEMLER", "GIKALEMID"},
                                       {"SABITLER", "ZORIREDERERVERSION"},
                                       {"GIDENMESAJLOG", "MESAJID"}})
        QVERIFY2(!dm->readAll(dm->dialect().columnExistsQuery(table, column)).isEmpty(), column);
    QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM VERITABANIKIMLIK")), 1);
    QCOMPARE(SqlValue::real(dm->readAll(QStringLiteral("SELECT ZORIREDERERVERSION FROM SABITLER"))
                                .first()
                                .value(0)),
             10.0);
    // A later start finds nothing left to do.
    QCOMPARE(TDM1().DataModuleCreate(tdb.config()).upgradeError, QString());
}

QTEST_GUILESS_MAIN(TestCliWorkstations)
#include "test_cli_workstations.moc"
