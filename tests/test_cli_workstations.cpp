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
struct Istasyon {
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

    QList<ParsedMail> mailler() const {
        const QDir d(outbox);
        QStringList yollar;
        for (const QString& name : d.entryList({QStringLiteral("*.eml")}, QDir::Files))
            yollar << d.filePath(name);
        QList<ParsedMail> out;
        QString error;
        if (!ParsedMail::parseFiles(yollar, out, error))
            qFatal("unreadable mail in %s: %s", qPrintable(outbox), qPrintable(error));
        return out;
    }
};

// The shared database with the program's tables and its settings row. The first workstation's
// key file is copied to the second, as the README asks.
bool kur(TDM1& dm, Istasyon& bir, Istasyon& iki, int smtpPort = 25) {
    try {
        SecretBox kasa(SecretBox::keyFileFor(bir.ini));
        SettingsStore ayarlar(dm, kasa);
        ayarlar.AyarlariGetir();
        SettingsRecord record = ayarlar.record();
        record.msj_ePostaAcik = true;
        record.msj_ePostaHesapAdi = QStringLiteral("gonderen@ornek-gumruk.com.tr");
        record.msj_ePostaSunucuAdi = QStringLiteral("127.0.0.1");
        record.msj_ePostaSunucuPort = smtpPort;
        record.msj_ePostaSaatlikMailAdet = 100000;
        ayarlar.AyarlariKaydet(record);
    } catch (const DatabaseError& e) {
        qWarning("settings row could not be written: %s", qPrintable(e.text()));
        return false;
    }
    const QString key = SecretBox::keyFileFor(bir.ini);
    return !QFile::exists(key) || QFile::copy(key, SecretBox::keyFileFor(iki.ini));
}

void kuyrugaEkle(const TDM1& dm, int adet) {
    dm.transaction();
    for (int i = 1; i <= adet; ++i)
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
bool kilitBirakildi(const TDM1& dm, TestDatabase::Kind kind) {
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

QSet<QString> konular(const TDM1& dm, const QString& tablo) {
    QSet<QString> out;
    for (const QSqlRecord& r : dm.readAll(QStringLiteral("SELECT KONU FROM ") + tablo +
                                          QStringLiteral(" WHERE KONU LIKE 'Kuyruk %'")))
        out.insert(SqlValue::text(r.value(0)));
    return out;
}

QStringList metinler(const cli::Result& r) {
    QStringList texts;
    const QString error = cli::consoleTexts(r.out, texts);
    if (!error.isEmpty()) texts << error;
    return texts;
}

}  // namespace

class TestCliWorkstations : public QObject {
    Q_OBJECT

private slots:
    void herMailBirKez_data();
    void herMailBirKez();
    void tutulanKilit_data() { addDatabaseRows(); }
    void tutulanKilit();
    void oldurulenBosaltma_data() { addDatabaseRows(); }
    void oldurulenBosaltma();
    void concurrentFirstStarts_data() { addDatabaseRows(); }
    void concurrentFirstStarts();
};

void TestCliWorkstations::herMailBirKez_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("yol");  // how the second workstation reaches a SQLite file
    for (const char* db : {"sqlite", "postgres"})
        for (int deneme = 1; deneme <= 2; ++deneme)
            QTest::addRow("%s deneme %d", db, deneme) << QString::fromLatin1(db) << "ayni";
    // The lock and the Message-IDs follow the file, not the spelling of its path.
    QTest::newRow("sqlite sembolik bag") << "sqlite"
                                         << "sembolik";
    QTest::newRow("sqlite sabit bag") << "sqlite"
                                      << "sabit";
}

void TestCliWorkstations::herMailBirKez() {
    QFETCH(QString, db);
    QFETCH(QString, yol);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    Istasyon bir, iki;
    DatabaseConfig ikinciYol = tdb.config();
    if (yol == QLatin1String("sembolik")) {
        ikinciYol.path = iki.work.filePath(QStringLiteral("bag.sqlite"));
        QVERIFY(QFile::link(tdb.config().path, ikinciYol.path));
    } else if (yol == QLatin1String("sabit")) {
        ikinciYol.path = iki.work.filePath(QStringLiteral("sabit.sqlite"));
        // Made while no program has the file open, as an administrator would.
        dm->DataModuleDestroy();
        QCOMPARE(::link(QFile::encodeName(tdb.config().path).constData(),
                        QFile::encodeName(ikinciYol.path).constData()),
                 0);
        QVERIFY(dm->open());
    }
    QVERIFY(bir.prepare(tdb.config(), QStringLiteral("pickup")));
    QVERIFY(iki.prepare(ikinciYol, QStringLiteral("pickup")));
    QVERIFY(kur(*dm, bir, iki));
    DemoData::loadSample(*dm, QDate::currentDate());
    kuyrugaEkle(*dm, 200);
    const int kuyrukta = say(*dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE"));
    const int oncekiLog = say(*dm, QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG"));
    // A program that holds the file open keeps its journal as it found it: the test's own
    // connection stands aside while the two run.
    if (yol == QLatin1String("sabit")) dm->DataModuleDestroy();

    QProcess p1, p2;
    p1.setProcessEnvironment(bir.env());
    p2.setProcessEnvironment(iki.env());
    p1.start(cli::binary(), bir.args());
    p2.start(cli::binary(), iki.args());
    QVERIFY(p1.waitForFinished(120000));
    QVERIFY(p2.waitForFinished(120000));
    QCOMPARE(p1.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p2.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p1.exitCode() == 0, p1.readAllStandardOutput() + p1.readAllStandardError());
    QVERIFY2(p2.exitCode() == 0, p2.readAllStandardOutput() + p2.readAllStandardError());
    if (!dm->isOpen()) QVERIFY(dm->open());

    // Every mail went out once: as many mails as new log rows, every Message-ID once, and the
    // log holds exactly the Message-IDs that went.
    const QList<ParsedMail> mailler = bir.mailler() + iki.mailler();
    QSet<QString> kimlikler;
    int kuyruktan = 0;
    for (const ParsedMail& m : mailler) {
        const QString kimlik = m.header(QStringLiteral("Message-ID"));
        QVERIFY2(!kimlikler.contains(kimlik), qPrintable(kimlik + " went out twice"));
        kimlikler.insert(kimlik);
        if (kimlik.startsWith(QLatin1String("<kuyruk."))) ++kuyruktan;
        // Each mail carries its own attachment.
        const QString subject = m.header(QStringLiteral("Subject"));
        if (subject.startsWith(QLatin1String("Kuyruk "))) {
            QCOMPARE(m.attachments.size(), 1);
            QCOMPARE(QString::fromUtf8(m.attachments[0].data), QStringLiteral("ek ") + subject.mid(7));
        }
    }
    QCOMPARE(kuyruktan, kuyrukta);
    QVERIFY2(mailler.size() > kuyrukta, "the due notices went out too");
    QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")), 0);
    QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG")) - oncekiLog,
             int(mailler.size()));
    QSet<QString> loglanan;
    for (const QSqlRecord& r :
         dm->readAll(QStringLiteral("SELECT MESAJID FROM GIDENMESAJLOG WHERE MESAJID IS NOT NULL")))
        loglanan.insert(SqlValue::text(r.value(0)));
    QCOMPARE(loglanan, kimlikler);
}

// A holder sits mid-check (its SMTP server never answers): the other run says so and ends with
// 0, sending nothing. Killed outright, the holder leaves the lock to the next run.
void TestCliWorkstations::tutulanKilit() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    QTcpServer sessiz;
    QVERIFY(sessiz.listen(QHostAddress::LocalHost));
    Istasyon tutan, diger;
    QVERIFY(tutan.prepare(tdb.config(), QStringLiteral("smtp")));
    QVERIFY(diger.prepare(tdb.config(), QStringLiteral("pickup")));
    QVERIFY(kur(*dm, tutan, diger, sessiz.serverPort()));
    kuyrugaEkle(*dm, 1);

    QProcess p;
    p.setProcessEnvironment(tutan.env());
    p.start(cli::binary(), tutan.args());
    QVERIFY(p.waitForStarted());
    // Its connection to the mail server means it holds the lock and is sending.
    QVERIFY2(sessiz.waitForNewConnection(60000), "the holder never reached its mail server");

    const cli::Result atlanan = cli::run(diger.args(), diger.env());
    QVERIFY2(atlanan.finished, atlanan.describe());
    QCOMPARE(atlanan.exitCode, 0);
    QCOMPARE(metinler(atlanan), QStringList{Check::skippedLine()});
    QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")), 1);
    QVERIFY(diger.mailler().isEmpty());

    p.kill();
    QVERIFY(p.waitForFinished());
    QVERIFY(kilitBirakildi(*dm, kind));

    const cli::Result next = cli::run(diger.args(), diger.env());
    QVERIFY2(next.finished, next.describe());
    QCOMPARE(next.exitCode, 0);
    const QStringList rows = metinler(next);
    QVERIFY2(!rows.contains(Check::skippedLine()), qPrintable(rows.join('\n')));
    QCOMPARE(rows.last(), QStringLiteral("İşlemler tamamlandı."));
    QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")), 0);
    QCOMPARE(diger.mailler().size(), 1);
}

// A drain over SMTP killed outright (SIGKILL) at a random moment, three times: every row is
// either logged and gone or still queued, no log row stands for a mail the server did not take,
// and at most one mail the server took is still queued (it goes again, with the same
// Message-ID, at the next check). A last run sends the rest.
void TestCliWorkstations::oldurulenBosaltma() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    SmtpPeer peer;
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    Istasyon istasyon, yedek;
    QVERIFY(istasyon.prepare(tdb.config(), QStringLiteral("smtp")));
    QVERIFY(yedek.prepare(tdb.config(), QStringLiteral("smtp")));
    QVERIFY(kur(*dm, istasyon, yedek, peer.port()));
    const int adet = 40;
    kuyrugaEkle(*dm, adet);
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
    QSet<QString> hepsi;
    for (int i = 1; i <= adet; ++i) hepsi.insert(QStringLiteral("Kuyruk %1").arg(i));

    auto alinanlar = [&peer] {
        QStringList out;
        for (const SmtpPeer::Received& r : peer.received())
            out << r.parsed.header(QStringLiteral("Subject"));
        return out;
    };

    int oldurme = 0;
    for (int tur = 0; tur < 3; ++tur) {
        const int kuyrukta = say(*dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE"));
        if (kuyrukta < 2) break;
        const int hedef =
            peer.receivedCount() + 1 + int(QRandomGenerator::global()->bounded(kuyrukta - 1));
        QProcess p;
        p.setProcessEnvironment(istasyon.env());
        p.start(cli::binary(), istasyon.args());
        QVERIFY(p.waitForStarted());
        QDeadlineTimer sure(120000);
        while (peer.receivedCount() < hedef && p.state() == QProcess::Running && !sure.hasExpired())
            QThread::usleep(200);
        // Anywhere within the writing of that mail's log row or the next one's.
        QThread::usleep(QRandomGenerator::global()->bounded(25000u));
        p.kill();
        QVERIFY(p.waitForFinished());
        ++oldurme;
        qInfo("%d. öldürme: sunucu %d mail almıştı", oldurme, peer.receivedCount());
        QVERIFY(kilitBirakildi(*dm, kind));

        const QSet<QString> loglanan = konular(*dm, QStringLiteral("GIDENMESAJLOG"));
        const QSet<QString> kuyrukDurani = konular(*dm, QStringLiteral("EPOSTAQUE"));
        const QStringList alinanListe = alinanlar();
        const QSet<QString> alinan(alinanListe.cbegin(), alinanListe.cend());
        QVERIFY2(!loglanan.intersects(kuyrukDurani), "a row both logged and queued");
        QCOMPARE(loglanan + kuyrukDurani, hepsi);
        QVERIFY2(alinan.contains(loglanan), "a log row for a mail the server never took");
        QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG WHERE KONU LIKE "
                                         "'Kuyruk %'")),
                 int(loglanan.size()));
        const QSet<QString> loglanmadan = alinan - loglanan;
        QVERIFY2(loglanmadan.size() <= 1,
                 qPrintable(QStringList(loglanmadan.cbegin(), loglanmadan.cend()).join(", ")));
    }

    const cli::Result son = cli::run(istasyon.args(), istasyon.env());
    QVERIFY2(son.finished, son.describe());
    QCOMPARE(son.exitCode, 0);
    QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")), 0);
    QCOMPARE(konular(*dm, QStringLiteral("GIDENMESAJLOG")), hepsi);
    QCOMPARE(say(*dm, QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG WHERE KONU LIKE "
                                     "'Kuyruk %'")),
             adet);
    // Each kill may have cost one mail twice, never more.
    const QStringList alinanListe = alinanlar();
    QVERIFY(alinanListe.size() >= adet);
    QVERIFY2(alinanListe.size() <= adet + oldurme, qPrintable(alinanListe.join(", ")));
    QCOMPARE(QSet<QString>(alinanListe.cbegin(), alinanListe.cend()), hepsi);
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
    Istasyon istasyonlar[3];
    QProcess surecler[3];
    for (int i = 0; i < 3; ++i) {
        QVERIFY(istasyonlar[i].prepare(tdb.config(), QStringLiteral("pickup")));
        surecler[i].setProcessEnvironment(istasyonlar[i].env());
    }
    for (int i = 0; i < 3; ++i) surecler[i].start(cli::binary(), istasyonlar[i].args());
    for (QProcess& p : surecler) {
        QVERIFY(p.waitForFinished(120000));
        const QByteArray cikti = p.readAllStandardOutput() + p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, cikti);
        QVERIFY2(!cikti.contains("HATA"), cikti);
    }

    auto dm = tdb.connectOnly();
    QVERIFY(dm);
    for (const TableDefinition& t : {OwnTables::messagePlan(), OwnTables::sentMessageLog(),
                                     OwnTables::settingsRow(), OwnTables::alternativeClosings(),
                                     OwnTables::queueAttempts(), OwnTables::databaseIdentity()})
        QVERIFY2(!dm->readAll(dm->dialect().tableExistsQuery(t.name)).isEmpty(), qPrintable(t.name));
    for (const auto& [tablo, column] : {std::pair{"KALEMLER", "GIKALEMID"},
                                       {"SABITLER", "ZORIREDERERVERSION"},
                                       {"GIDENMESAJLOG", "MESAJID"}})
        QVERIFY2(!dm->readAll(dm->dialect().columnExistsQuery(tablo, column)).isEmpty(), column);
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
