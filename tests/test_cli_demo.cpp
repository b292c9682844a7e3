// The demo (--demo DIR) and the balance list command (--balance-report), run as a user runs
// them: the files the demo leaves, what a second run does, and the report's bytes and refusals.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "data/DataModule.h"
#include "support/SmtpPeer.h"
#include "test_cli_process.h"

namespace {

// Subject prefix that tells the demo's notices apart from mails sent from the queue; the test
// counts notices by it and matches that count against the send log rows with KONUTURU 0.
const QString NoticeSubject = QStringLiteral("Tarvo Uyarı Mesajı: ");

// Reads the demo database directly, without any upgrade.
class DemoDatabase {
public:
    // Points a sqlite configuration at demo.sqlite inside the given folder and keeps whether
    // connectTo succeeded; callers check ok() before any query.
    explicit DemoDatabase(const QString& folder) {
        DatabaseConfig c;
        c.driver = QStringLiteral("sqlite");
        c.path = QDir(folder).filePath(QStringLiteral("demo.sqlite"));
        ok_ = dm_.connectTo(c);
    }
    bool ok() const { return ok_; }
    // Forwards to readAll; the binds fill the query's ? placeholders in order.
    QList<QSqlRecord> rows(const QString& sql, const QVariantList& binds = {}) const {
        return dm_.readAll(sql, binds);
    }
    // Returns the first column of the first row as an int. It is meant for COUNT(*) queries, which
    // always return exactly one row, so the result is never empty when first() is called.
    int count(const QString& sql) const { return rows(sql).first().value(0).toInt(); }
    // Runs a statement and ignores its result; the tests use it only to damage a copied database
    // on purpose.
    void exec(const QString& sql) const { dm_.exec(sql); }

private:
    TDM1 dm_;
    bool ok_ = false;
};

// Keeps the outbox file name next to the parsed mail, so a failed check can name the file it came
// from.
struct OutboxMail {
    QString file;
    ParsedMail mail;
};

// Clears the list, then parses every *.eml file in folder/outbox in name order. It stops at the
// first file that cannot be opened or parsed, returning false with error set; a missing outbox
// folder lists no files and returns true with an empty list.
bool readOutbox(const QString& folder, QList<OutboxMail>& mails, QString& error) {
    mails.clear();
    const QDir dir(QDir(folder).filePath(QStringLiteral("outbox")));
    for (const QString& name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            error = name + QStringLiteral(": cannot be read");
            return false;
        }
        // The mail starts default-constructed and is filled in by parse; on a parse failure the
        // partly filled entry is never appended.
        OutboxMail m{name, {}};
        if (!ParsedMail::parse(f.readAll(), m.mail, error)) return false;
        mails << m;
    }
    return true;
}

}  // namespace

// Runs the real binary in demo and balance-report modes. initTestCase builds one shared demo and
// picks sample declarations; the report tests and the refusal rows all read from that demo.
class TestCliDemo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void demoSendsOnceAndOnlyOnce();
    void balanceReportOfEveryOpenDeclaration();
    void balanceReportStaysCleanWhenUpgradeFails();
    void balanceReportRefusals_data();
    void balanceReportRefusals();

private:
    // Puts --config with the shared demo's settings file in front of the given arguments, so every
    // report runs against the demo built in initTestCase.
    cli::Result report(const QStringList& extra) const {
        return cli::run(QStringList{QStringLiteral("--config"), ini_} + extra,
                        cli::environment(home_.path()));
    }

    QTemporaryDir home_;
    // Set by initTestCase; Qt Test runs it before any _data function, so the ids are already known
    // when balanceReportRefusals_data builds its rows.
    QString demo_;  // a demo made once for the report tests
    QString ini_;
    // Filled in ascending DOSYAID order, so open_.value(0) is the lowest open declaration.
    QList<int> open_;  // declarations with an open temporary record
    // The first DOSYAID whose regime code starts with none of 53, 21 or 23; the refusal message
    // quotes its regime code.
    int notTemporary_ = 0;
    QString notTemporaryRegime_;
    // A declaration in a 53 regime with no open GECICI row.
    int withoutOpenRecord_ = 0;
};

void TestCliDemo::initTestCase() {
    demo_ = QDir(home_.path()).filePath(QStringLiteral("rapor-demo"));
    const cli::Result r =
        cli::run({QStringLiteral("--demo"), demo_}, cli::environment(home_.path()));
    QVERIFY2(r.finished && r.exitCode == 0, r.describe());
    ini_ = QDir(demo_).filePath(QStringLiteral("zorirederer.ini"));

    DemoDatabase db(demo_);
    QVERIFY(db.ok());
    for (const QSqlRecord& row :
         db.rows(QStringLiteral("SELECT DOSYAID FROM GECICI WHERE KAPATILDI = 0 ORDER BY DOSYAID")))
        open_ << row.value(0).toInt();
    // Declarations outside the regime prefixes 53, 21 and 23; ordered so that the first pick is
    // the same on every run.
    const auto other = db.rows(QStringLiteral(
        "SELECT DOSYAID, REJIMKODU FROM DOSYALAR WHERE REJIMKODU NOT LIKE '53%' AND REJIMKODU NOT "
        "LIKE '21%' AND REJIMKODU NOT LIKE '23%' ORDER BY DOSYAID"));
    // Declarations in a 53 regime for which NOT EXISTS finds no GECICI row with KAPATILDI = 0.
    const auto closed = db.rows(QStringLiteral(
        "SELECT D.DOSYAID FROM DOSYALAR D WHERE D.REJIMKODU LIKE '53%' AND NOT EXISTS "
        "(SELECT 1 FROM GECICI G WHERE G.DOSYAID = D.DOSYAID AND G.KAPATILDI = 0)"));
    // The demo holds every kind of declaration the refusals need.
    QVERIFY(!open_.isEmpty());
    QVERIFY(!other.isEmpty());
    QVERIFY(!closed.isEmpty());
    notTemporary_ = other.first().value(0).toInt();
    notTemporaryRegime_ = other.first().value(1).toString();
    withoutOpenRecord_ = closed.first().value(0).toInt();
}

void TestCliDemo::demoSendsOnceAndOnlyOnce() {
    // The run starts in this empty folder, and the test later checks that it is still empty, so
    // the demo writes only into the folder it was given.
    QTemporaryDir elsewhere;  // the working folder must not matter
    const QString dir = QDir(home_.path()).filePath(QStringLiteral("ilk-demo"));
    QVERIFY(!QFileInfo::exists(dir));

    const cli::Result first =
        cli::run({QStringLiteral("--demo"), dir}, cli::environment(home_.path()), elsewhere.path());
    QVERIFY2(first.finished, first.describe());
    QCOMPARE(first.status, QProcess::NormalExit);
    QVERIFY2(first.exitCode == 0, first.describe());
    QCOMPARE(first.err, QByteArray());
    QVERIFY(QFileInfo(QDir(dir).filePath(QStringLiteral("demo.sqlite"))).isFile());
    // A file named demo.sqlite.yeni must not be left behind once the run has finished.
    QVERIFY(!QFileInfo::exists(QDir(dir).filePath(QStringLiteral("demo.sqlite.yeni"))));
    const QFileInfo ini(QDir(dir).filePath(QStringLiteral("zorirederer.ini")));
    QVERIFY(ini.isFile());
    // The generated settings file must not be readable by group or others.
    QCOMPARE(ini.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());

    QStringList lines;
    QString format = cli::consoleTexts(first.out, lines);
    QVERIFY2(format.isEmpty(), qPrintable(format));
    // The first run starts from a fresh database, so nothing has been sent in the last hour yet.
    QCOMPARE(lines.value(0), QStringLiteral("Son bir saatte giden mesaj sayısı: 0"));
    QCOMPARE(lines.value(1), QStringLiteral("Mail gönderimleri kontrol ediliyor."));
    QCOMPARE(lines.last(), QStringLiteral("İşlemler tamamlandı."));
    for (const QString& line : lines)
        QVERIFY2(!line.startsWith(QStringLiteral("HATA")), qPrintable(line));

    QList<OutboxMail> mails;
    QString error;
    QVERIFY2(readOutbox(dir, mails, error), qPrintable(error));
    int notices = 0;
    int queued = 0;
    bool twoAttachments = false;
    // Every mail must parse without defects and have a recipient. Notices carry exactly one
    // CRLF-framed HTML list; at least one of the other mails must have two attachments.
    for (const OutboxMail& m : mails) {
        QVERIFY2(m.mail.defects.isEmpty(),
                 qPrintable(m.file + m.mail.defects.join(QLatin1Char(' '))));
        QVERIFY(!m.mail.to.isEmpty());
        if (m.mail.header(QStringLiteral("Subject")).startsWith(NoticeSubject)) {
            ++notices;
            // A notice carries its declaration's balance list.
            QCOMPARE(m.mail.attachments.size(), 1);
            QVERIFY2(m.mail.attachments.first().filename.endsWith(QStringLiteral(".html")),
                     qPrintable(m.mail.attachments.first().filename));
            QVERIFY(m.mail.attachments.first().data.startsWith("<html>\r\n"));
            QVERIFY(m.mail.attachments.first().data.endsWith("</html>\r\n"));
        } else {
            ++queued;
            twoAttachments = twoAttachments || m.mail.attachments.size() == 2;
        }
    }
    QVERIFY(notices > 0);
    QVERIFY(queued > 0);
    QVERIFY(twoAttachments);
    {
        // Each mail sent is logged once, and the queue is empty.
        DemoDatabase db(dir);
        QVERIFY(db.ok());
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG WHERE KONUTURU = 0")),
                 notices);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM GIDENMESAJLOG WHERE KONUTURU = 1")),
                 queued);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")), 0);
    }

    // The second run finds the database and sends nothing new.
    const cli::Result second =
        cli::run({QStringLiteral("--demo"), dir}, cli::environment(home_.path()), elsewhere.path());
    QVERIFY2(second.finished && second.exitCode == 0, second.describe());
    QCOMPARE(second.err, QByteArray());
    format = cli::consoleTexts(second.out, lines);
    QVERIFY2(format.isEmpty(), qPrintable(format));
    QCOMPARE(lines.size(), 3);
    // After the first run, its logged mails fall within the last hour, so the count must now be
    // above zero.
    QVERIFY(lines.at(0).startsWith(QStringLiteral("Son bir saatte giden mesaj sayısı: ")));
    QVERIFY(lines.at(0) != QStringLiteral("Son bir saatte giden mesaj sayısı: 0"));
    QCOMPARE(lines.at(1), QStringLiteral("Mail gönderimleri kontrol ediliyor."));
    QCOMPARE(lines.at(2), QStringLiteral("İşlemler tamamlandı."));
    QList<OutboxMail> after;
    QVERIFY2(readOutbox(dir, after, error), qPrintable(error));
    // The same number of .eml files shows that the second run added no mail.
    QCOMPARE(after.size(), mails.size());
}

// For each open declaration, the report on standard output and the report written with --output
// must have the same bytes. Where the demo mailed a notice, its attachment must match them too.
void TestCliDemo::balanceReportOfEveryOpenDeclaration() {
    DemoDatabase db(demo_);
    QVERIFY(db.ok());
    QList<OutboxMail> mails;
    QString error;
    QVERIFY2(readOutbox(demo_, mails, error), qPrintable(error));

    int compared = 0;
    for (int id : open_) {
        const QString dosyaId = QString::number(id);
        const cli::Result toStdout = report({QStringLiteral("--balance-report"), dosyaId});
        QVERIFY2(toStdout.finished && toStdout.exitCode == 0, toStdout.describe());
        QCOMPARE(toStdout.err, QByteArray());
        QVERIFY(toStdout.out.startsWith("<html>\r\n"));
        QVERIFY(toStdout.out.endsWith("</html>\r\n"));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bakiye.html"));
        const cli::Result toFile =
            report({QStringLiteral("--balance-report"), dosyaId, QStringLiteral("--output"), file});
        QVERIFY2(toFile.finished && toFile.exitCode == 0, toFile.describe());
        QCOMPARE(toFile.out, QByteArray());
        QCOMPARE(toFile.err, QByteArray());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), toStdout.out);

        // The notice the demo mailed for this declaration (if it was due) carries the same list.
        const QString tescilNo =
            db.rows(QStringLiteral("SELECT TESCILNO FROM DOSYALAR WHERE DOSYAID = ?"), {id})
                .first()
                .value(0)
                .toString();
        // A notice is matched to its declaration by its single attachment being named
        // TESCILNO.html. compared must end above zero, so at least one of these comparisons
        // actually happened.
        for (const OutboxMail& m : mails)
            if (m.mail.attachments.size() == 1 &&
                m.mail.attachments.first().filename == tescilNo + QStringLiteral(".html")) {
                QCOMPARE(m.mail.attachments.first().data, toStdout.out);
                ++compared;
            }
    }
    QVERIFY(compared > 0);
}

// A start whose schema upgrade fails reports it and goes on; with the document on standard
// output, that report must not end up inside the document.
void TestCliDemo::balanceReportStaysCleanWhenUpgradeFails() {
    // initTestCase has already checked that open_ is not empty, so value(0) gives a real id rather
    // than the default 0.
    const QString id = QString::number(open_.value(0));
    const cli::Result clean = report({QStringLiteral("--balance-report"), id});
    QVERIFY2(clean.finished && clean.exitCode == 0, clean.describe());

    // The damage is done to a copy, so the shared demo stays intact for the other tests.
    QTemporaryDir copy;
    QVERIFY(QFile::copy(QDir(demo_).filePath(QStringLiteral("demo.sqlite")),
                        copy.filePath(QStringLiteral("demo.sqlite"))));
    const QString ini = copy.filePath(QStringLiteral("zorirederer.ini"));
    // The relative path resolves next to the settings file, that is, to the copied database.
    QVERIFY(cli::writeIni(ini, "[database]\ndriver=sqlite\npath=demo.sqlite\n"));
    {
        // A view where the program's log table should be: creating the table fails.
        DemoDatabase db(copy.path());
        QVERIFY(db.ok());
        // Replacing the log table with a view of the same name makes the start's attempt to create
        // that table fail.
        db.exec(QStringLiteral("DROP TABLE GIDENMESAJLOG"));
        db.exec(QStringLiteral("CREATE VIEW GIDENMESAJLOG AS SELECT 1 AS X"));
    }

    const cli::Result r =
        cli::run({QStringLiteral("--balance-report"), id, QStringLiteral("--config"), ini},
                 cli::environment(home_.path()));
    QVERIFY2(r.finished && r.exitCode == 0, r.describe());
    // The document has exactly the bytes of the undamaged run; the upgrade error goes only to
    // standard error, as one line.
    QCOMPARE(r.out, clean.out);
    QStringList lines;
    const QString format = cli::consoleTexts(r.err, lines);
    QVERIFY2(format.isEmpty(), qPrintable(format));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(
        lines.first().startsWith(QStringLiteral("HATA: Veritabanı yükseltmesi tamamlanamadı: ")),
        qPrintable(lines.first()));
}

// Exit code 1 covers ids that are well formed but refused by the data or by the write; exit code 2
// covers a DOSYAID that is not an integer.
void TestCliDemo::balanceReportRefusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString nt = QString::number(notTemporary_);
    const QString wo = QString::number(withoutOpenRecord_);
    const QString okId = QString::number(open_.value(0));
    QTest::newRow("unknown DOSYAID") << QStringList{"--balance-report", "987654"} << 1
                                     << "HATA: 987654 numaralı beyanname dosyası bulunamadı.";
    QTest::newRow("not a number") << QStringList{"--balance-report", "abc"} << 2
                                  << "HATA: Geçersiz DOSYAID: \"abc\" (bir tam sayı olmalı).";
    QTest::newRow("number with letters")
        << QStringList{"--balance-report", "12x"} << 2
        << "HATA: Geçersiz DOSYAID: \"12x\" (bir tam sayı olmalı).";
    // With the = form, the value is present but empty, so the DOSYAID check rejects it rather than
    // the command line parser reporting a missing value.
    QTest::newRow("empty") << QStringList{"--balance-report="} << 2
                           << "HATA: Geçersiz DOSYAID: \"\" (bir tam sayı olmalı).";
    QTest::newRow("not a temporary regime") << QStringList{"--balance-report", nt} << 1
                                            << QStringLiteral(
                                                   "HATA: %1 numaralı beyanname geçici ithalat "
                                                   "veya geçici ihracat beyannamesi değil (rejim "
                                                   "kodu: \"%2\").")
                                                   .arg(nt, notTemporaryRegime_);
    QTest::newRow("no open temporary record") << QStringList{"--balance-report", wo} << 1
                                              << QStringLiteral(
                                                     "HATA: %1 numaralı beyannamenin açık geçici "
                                                     "rejim kaydı yok.")
                                                     .arg(wo);
    // The write fails because the target folder does not exist; the message gives the path and
    // then the system's reason.
    QTest::newRow("output into a missing folder")
        << QStringList{"--balance-report", okId, "--output", "/yok/olmayan/klasor/bakiye.html"} << 1
        << "HATA: Bakiye listesi yazılamadı: /yok/olmayan/klasor/bakiye.html";
}

void TestCliDemo::balanceReportRefusals() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    const cli::Result r = report(args);
    QVERIFY2(r.finished, r.describe());
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, QByteArray());
    // One line on standard error; the write failure adds the system's reason after the path.
    const QString err = r.errText();
    QVERIFY2(err.endsWith(QLatin1Char('\n')) && err.count(QLatin1Char('\n')) == 1, qPrintable(err));
    QVERIFY2(err.startsWith(message), qPrintable(err));
    // The write failure adds the system's reason after the path, so that row is checked only by
    // its start; every other row must match the whole line.
    if (!message.startsWith(QStringLiteral("HATA: Bakiye listesi")))
        QCOMPARE(err, message + QLatin1Char('\n'));
}

QTEST_GUILESS_MAIN(TestCliDemo)
#include "test_cli_demo.moc"
