// One check from the command line (--once) on a prepared customs database: the console lines on
// standard output, the mails left in the pickup folder, the rows the check leaves behind, and
// the exit code when the check cannot finish.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "data/DataModule.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "support/SmtpPeer.h"
#include "support/TestDatabase.h"
#include "test_cli_process.h"

namespace {

struct QueuedMail {
    QString to;
    QString subject;
    QString body;
};

// A customs database with the program's tables, its settings row and the given queued mails,
// and a settings file beside it that sends by the pickup folder "outbox".
class Installation {
public:
    explicit Installation(TestDatabase::Kind kind) : db(kind) {}

    // Writes the settings file first, then opens the database, saves the mail settings and inserts
    // the queued rows in list order. Returns false at the first step that fails, including a
    // DatabaseError thrown by the settings store or an insert. With withQueueTable false,
    // EPOSTAQUE is dropped after the inserts, so the check finds no queue table to read.
    bool prepare(bool mailOn, const QList<QueuedMail>& queued, bool withQueueTable = true) {
        ini = work.filePath(QStringLiteral("zorirederer.ini"));
        outbox = work.filePath(QStringLiteral("outbox"));
        const DatabaseConfig c = db.config();
        QByteArray text = "[database]\ndriver=" + c.driver.toUtf8() + "\n";
        // The [database] section copies the test database's own config: SQLite gets only its path,
        // and any other driver gets server, port, database name and user.
        if (c.driver == QLatin1String("sqlite")) {
            text += "path=" + c.path.toUtf8() + "\n";
        } else {
            text += "server=" + c.server.toUtf8() + "\nport=" + QByteArray::number(c.port) +
                    "\ndatabase=" + c.database.toUtf8() + "\nuser=" + c.user.toUtf8() + "\n";
        }
        // The pickup folder is given as the relative name "outbox"; emlFiles() looks for it under
        // the temporary work folder, beside the settings file.
        text += "[mail]\ntransport=pickup\npickup_dir=outbox\n[paths]\nwork_dir=.\n";
        if (!cli::writeIni(ini, text)) return false;

        auto dm = db.open();
        if (!dm) return false;
        try {
            // The key file is derived from the path of this settings file, the same path the
            // binary later gets with --config.
            SecretBox secretBox(SecretBox::keyFileFor(ini));
            SettingsStore settings(*dm, secretBox);
            // Reads the settings row, changes only the mail switch and the sender account, and
            // saves the whole record back. once() expects that sender in every mail's From header.
            settings.AyarlariGetir();
            SettingsRecord record = settings.record();
            record.msj_ePostaAcik = mailOn;
            record.msj_ePostaHesapAdi = QStringLiteral("gonderen@ornek-gumruk.com.tr");
            settings.AyarlariKaydet(record);
            // Each row gets KONUTURU 1, which is the value once() later counts in GIDENMESAJLOG to
            // find the mails that went out.
            for (const QueuedMail& m : queued)
                dm->exec(QStringLiteral(
                             "INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, MESAJTIPI, "
                             "KONU, MESAJ) VALUES (0, ?, 1, 1, ?, ?)"),
                         {m.to, m.subject, m.body});
            if (!withQueueTable) dm->exec(QStringLiteral("DROP TABLE EPOSTAQUE"));
        } catch (const DatabaseError& e) {
            qWarning("installation could not be prepared: %s", qPrintable(e.text()));
            return false;
        }
        return true;
    }

    // Returns -1 when no connection can be made, which no expected count equals. where is pasted
    // into the SQL as given, and COUNT(*) always yields one row, so first() has a row to read.
    int count(const QString& table, const QString& where = QString()) {
        auto dm = db.connectOnly();
        if (!dm) return -1;
        const QString sql = QStringLiteral("SELECT COUNT(*) AS N FROM ") + table +
                            (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        return dm->readAll(sql).first().value(QStringLiteral("N")).toInt();
    }

    // Only *.eml files, sorted by name. once() pairs the n-th name with the n-th queued mail, so
    // it relies on this name order following the sending order. A missing folder gives an empty
    // list.
    QStringList emlFiles() const {
        return QDir(outbox).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    }

    // Runs the binary once with this installation's settings file and an environment whose home is
    // the work folder, under run()'s default time limit.
    cli::Result once() const {
        return cli::run({QStringLiteral("--once"), QStringLiteral("--config"), ini}, env());
    }

    QProcessEnvironment env() const { return cli::environment(work.path()); }

    TestDatabase db;
    QTemporaryDir work;
    QString ini;
    QString outbox;
};

}  // namespace

class TestCliOnce : public QObject {
    Q_OBJECT

private slots:
    void once_data();
    void once();
    void checkThatFailsEndsWithCodeOne_data();
    void checkThatFailsEndsWithCodeOne();
};

void TestCliOnce::once_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<bool>("mailOn");
    QTest::addColumn<int>("queued");
    QTest::addColumn<QStringList>("texts");  // the console lines' texts, in order
    QTest::addColumn<QString>("secondRunCount");

    const QString emptyHour = QStringLiteral("Son bir saatte giden mesaj sayısı: 0");
    const QString check = QStringLiteral("Mail gönderimleri kontrol ediliyor.");
    const QString done = QStringLiteral("İşlemler tamamlandı.");
    // Every case is run once against SQLite and once against PostgreSQL.
    for (const char* db : {"sqlite", "postgres"}) {
        const QString d = QString::fromLatin1(db);
        // With sending off, the console shows no check line, and both queued mails stay in the
        // queue.
        QTest::newRow(qPrintable(d + QStringLiteral(": sending off")))
            << d << false << 2 << QStringList{emptyHour, QStringLiteral("ePosta gönderimi kapalı!")}
            << "0";
        QTest::newRow(qPrintable(d + QStringLiteral(": sending on, empty queue")))
            << d << true << 0 << QStringList{emptyHour, check, done} << "0";
        QTest::newRow(qPrintable(d + QStringLiteral(": sending on, two queued mails")))
            << d << true << 2
            << QStringList{emptyHour, check,
                           QStringLiteral("alici1@ornek.com.tr adres(ler)ine (Gümrük bildirimi 1) "
                                          "konulu mesaj "
                                          "gönderildi."),
                           QStringLiteral(
                               "alici2@ornek.com.tr,ikinci@ornek.com.tr adres(ler)ine (Gümrük "
                               "bildirimi 2) konulu mesaj gönderildi."),
                           done}
            << "3";  // three addresses went out in the last hour
    }
}

void TestCliOnce::once() {
    QFETCH(QString, db);
    QFETCH(bool, mailOn);
    QFETCH(int, queued);
    QFETCH(QStringList, texts);
    QFETCH(QString, secondRunCount);
    const TestDatabase::Kind kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);

    // Both mails are listed, and all.mid(0, queued) takes the first queued of them: 0 gives none
    // and 2 gives both. The second recipient field holds two addresses, and the second body has
    // non-ASCII letters so that the UTF-8 path is checked.
    const QList<QueuedMail> all{
        {QStringLiteral("alici1@ornek.com.tr"), QStringLiteral("Gümrük bildirimi 1"),
         QStringLiteral("Birinci ileti")},
        {QStringLiteral("alici2@ornek.com.tr,ikinci@ornek.com.tr"),
         QStringLiteral("Gümrük bildirimi 2"), QStringLiteral("İkinci ileti: ğüşıöç")}};
    Installation inst(kind);
    QVERIFY(inst.prepare(mailOn, all.mid(0, queued)));

    const cli::Result r = inst.once();
    QVERIFY2(r.finished, r.describe());
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.exitCode == 0, r.describe());
    // A successful run must write nothing at all to standard error.
    QCOMPARE(r.err, QByteArray());
    QStringList got;
    // A non-empty format means some output line lacked the date-and-time prefix. got holds only
    // the texts, without the stamps.
    const QString format = cli::consoleTexts(r.out, got);
    QVERIFY2(format.isEmpty(), qPrintable(format));
    QCOMPARE(got, texts);

    // Every mail that went out is in the pickup folder, logged and gone from the queue; with
    // sending off the queue keeps every row.
    const QStringList eml = inst.emlFiles();
    // Example: with sending off and 2 queued, sent is 0, so EPOSTAQUE keeps 2 rows and
    // GIDENMESAJLOG has none.
    const int sent = mailOn ? queued : 0;
    QCOMPARE(eml.size(), sent);
    QCOMPARE(inst.count(QStringLiteral("EPOSTAQUE")), queued - sent);
    QCOMPARE(inst.count(QStringLiteral("GIDENMESAJLOG"), QStringLiteral("KONUTURU = 1")), sent);
    QStringList subjects;
    for (const QString& name : eml) {
        QFile f(QDir(inst.outbox).filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        ParsedMail m;
        QString error;
        QVERIFY2(ParsedMail::parse(f.readAll(), m, error), qPrintable(error));
        subjects << m.header(QStringLiteral("Subject"));
        QCOMPARE(m.header(QStringLiteral("From")), QStringLiteral("gonderen@ornek-gumruk.com.tr"));
        // subjects.size() - 1 is the index of the current file, so files and queued mails are
        // paired by position.
        const QueuedMail& q = all.at(subjects.size() - 1);
        QStringList to;
        for (const auto& a : m.to) to << a.second;
        QCOMPARE(to.join(QLatin1Char(',')), q.to);
        // Trimmed, so line breaks added around the body in the mail file do not count.
        QCOMPARE(QString::fromUtf8(m.body).trimmed(), q.body);
    }
    QStringList expectedSubjects;
    for (int i = 0; i < sent; ++i) expectedSubjects << all.at(i).subject;
    QCOMPARE(subjects, expectedSubjects);

    // A second run sends nothing again and counts what the first one sent in the last hour.
    const cli::Result again = inst.once();
    QVERIFY2(again.finished && again.exitCode == 0, again.describe());
    // consoleTexts clears got before filling it again.
    QVERIFY(cli::consoleTexts(again.out, got).isEmpty());
    // value(0) gives an empty text when there are no lines, so a run with no output fails the
    // comparison instead of crashing.
    QCOMPARE(got.value(0), QStringLiteral("Son bir saatte giden mesaj sayısı: ") + secondRunCount);
    QCOMPARE(inst.emlFiles(), eml);
}

void TestCliOnce::checkThatFailsEndsWithCodeOne_data() {
    addDatabaseRows();
}

void TestCliOnce::checkThatFailsEndsWithCodeOne() {
    QFETCH(QString, db);
    const TestDatabase::Kind kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);

    // E-mail on, but the queue table the check reads is missing.
    Installation inst(kind);
    // Mail is on and nothing is queued, and EPOSTAQUE is dropped.
    QVERIFY(inst.prepare(true, {}, false));

    const cli::Result r = inst.once();
    QVERIFY2(r.finished, r.describe());
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.exitCode == 1, r.describe());
    QStringList got;
    const QString format = cli::consoleTexts(r.out, got);
    QVERIFY2(format.isEmpty(), qPrintable(format));
    // Exactly three lines: the hour count, the check line and the error. The error line is only
    // checked for its start, because its end comes from the database's own error text.
    QCOMPARE(got.size(), 3);
    QCOMPARE(got.at(0), QStringLiteral("Son bir saatte giden mesaj sayısı: 0"));
    QCOMPARE(got.at(1), QStringLiteral("Mail gönderimleri kontrol ediliyor."));
    QVERIFY2(got.at(2).startsWith(
                 QStringLiteral("HATA: Kontrol yarıda kaldı: Giden e-posta kuyruğu (EPOSTAQUE) "
                                "okunamadı!")),
             qPrintable(got.at(2)));
    QVERIFY(!got.contains(QStringLiteral("İşlemler tamamlandı.")));
    // No mail file appears, and the outbox folder may not even exist.
    QCOMPARE(inst.emlFiles(), QStringList());
}

QTEST_GUILESS_MAIN(TestCliOnce)
#include "test_cli_once.moc"
