// One check at a time per database: the lock the database keeps (an advisory lock on
// PostgreSQL, an operating-system lock on the SQLite file itself), the check that skips when
// another instance holds it, and the database identity every workstation shares.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseIdentity.h"
#include "data/SqlValue.h"
#include "helpers/Clock.h"
#include "mail/PickupTransport.h"
#include "mail/RecordSettingsInput.h"
#include "os/FileLock.h"
#include "rules/CheckLock.h"
#include "rules/CheckParts.h"
#include "support/TestDatabase.h"

namespace {

int queuedCount(const TDM1& dm) {
    return static_cast<int>(SqlValue::integer(
        dm.readAll(QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")).first().value(0)));
}

QStringList texts(const Console& console) {
    QStringList out;
    for (const Console::Line& s : console.lines())
        out << s.text.mid(s.text.indexOf(QStringLiteral("> ")) + 2);
    return out;
}

}  // namespace

class TestCheckLock : public QObject {
    Q_OBJECT

private slots:
    void oneCheckAtATime_data() { addDatabaseRows(); }
    void oneCheckAtATime();
    void checkIsSkippedWhileLocked_data() { addDatabaseRows(); }
    void checkIsSkippedWhileLocked();
    void sqliteWriteLockIsNotHeld();
    void fileLockExcludesEvenInSameProcess();
    void sqliteLockBelongsToTheFile_data();
    void sqliteLockBelongsToTheFile();
    void databaseId_data() { addDatabaseRows(); }
    void databaseId();
};

void TestCheckLock::oneCheckAtATime() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto a = tdb.open();
    auto b = tdb.connectOnly();
    QVERIFY(a && b);

    auto lockA = std::make_unique<CheckLock>(*a);
    CheckLock lockB(*b);
    QVERIFY(lockA->tryLock());
    QVERIFY(!lockB.tryLock());
    lockA->unlock();
    QVERIFY(lockB.tryLock());
    QVERIFY(!lockA->tryLock());
    lockB.unlock();
    QVERIFY(lockA->tryLock());

    // The holder's connection ends without giving the lock back (as when its process dies):
    // the lock goes with it.
    if (kind == TestDatabase::Kind::Postgres) {
        a->DataModuleDestroy();
        // The server drops the session's locks once it has seen the connection close.
        QTRY_VERIFY_WITH_TIMEOUT(lockB.tryLock(), 30000);
    } else {
        lockA.reset();
        QVERIFY(lockB.tryLock());
    }
}

void TestCheckLock::checkIsSkippedWhileLocked() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    auto other = tdb.connectOnly();
    QVERIFY(dm && other);
    dm->exec(
        QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID,KIMEGIDECEK,KONU,MESAJ) VALUES "
                       "(1,'a@ornek.com','Kuyrukta','Gövde')"));
    SettingsRecord settings;
    settings.msj_ePostaAcik = true;
    settings.msj_ePostaHesapAdi = QStringLiteral("gonderen@ornek.com");

    QTemporaryDir work;
    SystemClock clock;
    Console console(clock);
    RecordSettingsInput inputs(settings);
    PickupTransport pickup(work.filePath(QStringLiteral("outbox")));
    CheckParts notifier(*dm, console, settings, inputs, pickup, clock, work.path());

    // Another workstation holds the lock: one blue line, nothing counted, scanned or sent.
    CheckLock othersLock(*other);
    QVERIFY(othersLock.tryLock());
    notifier.check.run();
    QCOMPARE(texts(console), QStringList{Check::skippedLine()});
    QCOMPARE(console.lines().first().colour, Renk::Blue);
    QCOMPARE(queuedCount(*dm), 1);

    // Once it is given back, the next check runs in full, and gives the lock back in turn.
    othersLock.unlock();
    notifier.check.run();
    const QStringList lines = texts(console);
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[1], QStringLiteral("Son bir saatte giden mesaj sayısı: 0"));
    QCOMPARE(lines.last(), QStringLiteral("İşlemler tamamlandı."));
    QCOMPARE(queuedCount(*dm), 0);
    QVERIFY(othersLock.tryLock());
}

// The programs that fill the queue write while a check holds the lock on SQLite: the lock is a
// byte of the file far from SQLite's own locks, never the database's write lock.
void TestCheckLock::sqliteWriteLockIsNotHeld() {
    TestDatabase tdb(TestDatabase::Kind::Sqlite);
    auto dm = tdb.open();
    auto filler = tdb.connectOnly();
    QVERIFY(dm && filler);
    CheckLock lock(*dm);
    QVERIFY(lock.tryLock());
    filler->exec(QStringLiteral("INSERT INTO EPOSTAQUE (KIMEGIDECEK,KONU) VALUES ('a@b.c','x')"));
    QCOMPARE(queuedCount(*dm), 1);
}

void TestCheckLock::fileLockExcludesEvenInSameProcess() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kilit"));
    OsFileLock first(path), second(path);
    QVERIFY(first.tryLock());
    QVERIFY(!second.tryLock());
    QCOMPARE(second.error(), QString());
    first.unlock();
    QVERIFY(second.tryLock());

    // A lock file that cannot be made is an error with its reason, not "someone holds it".
    OsFileLock impossible(folder.filePath(QStringLiteral("yok/klasor/kilit")));
    QVERIFY(!impossible.tryLock());
    QVERIFY2(impossible.error().contains(QStringLiteral("Kilit dosyası açılamadı")),
             qPrintable(impossible.error()));
}

// The SQLite check lock belongs to the database file, not to the path typed into a settings
// file: a program that reaches the file by a symbolic link, a hard link or a detour meets the
// lock of one that uses the plain path, names the database alike, and sees its commits (a file
// with two names keeps one rollback journal instead of a write-ahead log per name).
void TestCheckLock::sqliteLockBelongsToTheFile_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("sembolik bag") << "sembolik";
    QTest::newRow("sabit bag") << "sabit";
    QTest::newRow("dolambacli yol") << "dolambacli";
}

void TestCheckLock::sqliteLockBelongsToTheFile() {
    QFETCH(QString, path);
    TestDatabase tdb(TestDatabase::Kind::Sqlite);
    QVERIFY(tdb.open());  // made and upgraded, then closed again
    const QFileInfo file(tdb.config().path);
    QTemporaryDir other;  // another folder, as another workstation's settings would name it
    DatabaseConfig secondPath = tdb.config();
    secondPath.createSqlite = false;
    if (path == QLatin1String("sembolik")) {
        secondPath.path = other.filePath(QStringLiteral("bag.sqlite"));
        QVERIFY(QFile::link(file.absoluteFilePath(), secondPath.path));
    } else if (path == QLatin1String("sabit")) {
        secondPath.path = other.filePath(QStringLiteral("sabit.sqlite"));
        QCOMPARE(::link(QFile::encodeName(file.absoluteFilePath()).constData(),
                        QFile::encodeName(secondPath.path).constData()),
                 0);
    } else {
        secondPath.path = file.absolutePath() + QStringLiteral("/./../") +
                         file.absoluteDir().dirName() + QLatin1Char('/') + file.fileName();
    }

    TDM1 first, second;
    QVERIFY(first.connectTo(tdb.config()));
    QVERIFY2(second.connectTo(secondPath), qPrintable(second.connectError()));
    CheckLock lockOne(first), lockTwo(second);
    QVERIFY(lockOne.tryLock());
    QVERIFY(!lockTwo.tryLock());
    lockOne.unlock();
    QVERIFY(lockTwo.tryLock());
    QVERIFY(!lockOne.tryLock());
    lockTwo.unlock();
    // No lock file beside either name.
    QCOMPARE(QDir(other.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).filter("kilit"),
             QStringList());
    QCOMPARE(QDir(file.absolutePath()).entryList(QDir::Files).filter("kilit"), QStringList());

    QCOMPARE(DatabaseIdentity::read(second), DatabaseIdentity::read(first));
    first.exec(QStringLiteral("INSERT INTO EPOSTAQUE (KIMEGIDECEK,KONU) VALUES ('a@b.c','x')"));
    QCOMPARE(queuedCount(second), 1);
    second.exec(QStringLiteral("DELETE FROM EPOSTAQUE"));
    QCOMPARE(queuedCount(first), 0);
    const QString journal =
        SqlValue::text(first.readAll(QStringLiteral("PRAGMA journal_mode")).first().value(0));
    QCOMPARE(journal,
             path == QLatin1String("sabit") ? QStringLiteral("delete") : QStringLiteral("wal"));
}

// Every workstation derives the same identity for one database, however its settings file
// names the server; another database has another identity.
void TestCheckLock::databaseId() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind), other(kind);
    auto dm = tdb.open(false);
    auto otherDb = other.open(false);
    QVERIFY(dm && otherDb);

    DatabaseConfig otherSpelling = tdb.config();
    if (kind == TestDatabase::Kind::Postgres) {
        otherSpelling.server = otherSpelling.server == QLatin1String("localhost")
                                ? QStringLiteral("127.0.0.1")
                                : QStringLiteral("localhost");
    } else {
        // The same file reached through a detour.
        const QFileInfo file(otherSpelling.path);
        otherSpelling.path = file.absolutePath() + QStringLiteral("/./../") +
                          file.absoluteDir().dirName() + QLatin1Char('/') + file.fileName();
    }
    TDM1 second;
    QVERIFY(second.connectTo(otherSpelling));

    const QString identity = DatabaseIdentity::read(*dm);
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(identity).hasMatch(),
             qPrintable(identity));
    QCOMPARE(DatabaseIdentity::read(second), identity);
    QVERIFY(DatabaseIdentity::read(*otherDb) != identity);
}

QTEST_GUILESS_MAIN(TestCheckLock)
#include "test_check_lock.moc"
