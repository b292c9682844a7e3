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

int kuyrukSayisi(const TDM1& dm) {
    return static_cast<int>(SqlValue::integer(
        dm.readAll(QStringLiteral("SELECT COUNT(*) FROM EPOSTAQUE")).first().value(0)));
}

QStringList metinler(const Console& console) {
    QStringList out;
    for (const Console::Line& s : console.lines())
        out << s.text.mid(s.text.indexOf(QStringLiteral("> ")) + 2);
    return out;
}

}  // namespace

class TestCheckLock : public QObject {
    Q_OBJECT

private slots:
    void birSeferdeBirKontrol_data() { addDatabaseRows(); }
    void birSeferdeBirKontrol();
    void kilitliykenKontrolAtlanir_data() { addDatabaseRows(); }
    void kilitliykenKontrolAtlanir();
    void sqliteYazmaKilidiTutulmaz();
    void dosyaKilidiAyniSurecteDeDisler();
    void sqliteLockBelongsToTheFile_data();
    void sqliteLockBelongsToTheFile();
    void veritabaniKimligi_data() { addDatabaseRows(); }
    void databaseId();
};

void TestCheckLock::birSeferdeBirKontrol() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto a = tdb.open();
    auto b = tdb.connectOnly();
    QVERIFY(a && b);

    auto kilitA = std::make_unique<CheckLock>(*a);
    CheckLock kilitB(*b);
    QVERIFY(kilitA->tryLock());
    QVERIFY(!kilitB.tryLock());
    kilitA->unlock();
    QVERIFY(kilitB.tryLock());
    QVERIFY(!kilitA->tryLock());
    kilitB.unlock();
    QVERIFY(kilitA->tryLock());

    // The holder's connection ends without giving the lock back (as when its process dies):
    // the lock goes with it.
    if (kind == TestDatabase::Kind::Postgres) {
        a->DataModuleDestroy();
        // The server drops the session's locks once it has seen the connection close.
        QTRY_VERIFY_WITH_TIMEOUT(kilitB.tryLock(), 30000);
    } else {
        kilitA.reset();
        QVERIFY(kilitB.tryLock());
    }
}

void TestCheckLock::kilitliykenKontrolAtlanir() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    auto baska = tdb.connectOnly();
    QVERIFY(dm && baska);
    dm->exec(
        QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID,KIMEGIDECEK,KONU,MESAJ) VALUES "
                       "(1,'a@ornek.com','Kuyrukta','Gövde')"));
    SettingsRecord ayarlar;
    ayarlar.msj_ePostaAcik = true;
    ayarlar.msj_ePostaHesapAdi = QStringLiteral("gonderen@ornek.com");

    QTemporaryDir calisma;
    SystemClock clock;
    Console console(clock);
    RecordSettingsInput girdi(ayarlar);
    PickupTransport pickup(calisma.filePath(QStringLiteral("outbox")));
    CheckParts notifier(*dm, console, ayarlar, girdi, pickup, clock, calisma.path());

    // Another workstation holds the lock: one blue line, nothing counted, scanned or sent.
    CheckLock baskasininKilidi(*baska);
    QVERIFY(baskasininKilidi.tryLock());
    notifier.check.run();
    QCOMPARE(metinler(console), QStringList{Check::skippedLine()});
    QCOMPARE(console.lines().first().colour, Renk::Blue);
    QCOMPARE(kuyrukSayisi(*dm), 1);

    // Once it is given back, the next check runs in full, and gives the lock back in turn.
    baskasininKilidi.unlock();
    notifier.check.run();
    const QStringList lines = metinler(console);
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[1], QStringLiteral("Son bir saatte giden mesaj sayısı: 0"));
    QCOMPARE(lines.last(), QStringLiteral("İşlemler tamamlandı."));
    QCOMPARE(kuyrukSayisi(*dm), 0);
    QVERIFY(baskasininKilidi.tryLock());
}

// The programs that fill the queue write while a check holds the lock on SQLite: the lock is a
// byte of the file far from SQLite's own locks, never the database's write lock.
void TestCheckLock::sqliteYazmaKilidiTutulmaz() {
    TestDatabase tdb(TestDatabase::Kind::Sqlite);
    auto dm = tdb.open();
    auto dolduran = tdb.connectOnly();
    QVERIFY(dm && dolduran);
    CheckLock kilit(*dm);
    QVERIFY(kilit.tryLock());
    dolduran->exec(QStringLiteral("INSERT INTO EPOSTAQUE (KIMEGIDECEK,KONU) VALUES ('a@b.c','x')"));
    QCOMPARE(kuyrukSayisi(*dm), 1);
}

void TestCheckLock::dosyaKilidiAyniSurecteDeDisler() {
    QTemporaryDir klasor;
    const QString yol = klasor.filePath(QStringLiteral("kilit"));
    OsFileLock bir(yol), iki(yol);
    QVERIFY(bir.tryLock());
    QVERIFY(!iki.tryLock());
    QCOMPARE(iki.error(), QString());
    bir.unlock();
    QVERIFY(iki.tryLock());

    // A lock file that cannot be made is an error with its reason, not "someone holds it".
    OsFileLock olanaksiz(klasor.filePath(QStringLiteral("yok/klasor/kilit")));
    QVERIFY(!olanaksiz.tryLock());
    QVERIFY2(olanaksiz.error().contains(QStringLiteral("Kilit dosyası açılamadı")),
             qPrintable(olanaksiz.error()));
}

// The SQLite check lock belongs to the database file, not to the path typed into a settings
// file: a program that reaches the file by a symbolic link, a hard link or a detour meets the
// lock of one that uses the plain path, names the database alike, and sees its commits (a file
// with two names keeps one rollback journal instead of a write-ahead log per name).
void TestCheckLock::sqliteLockBelongsToTheFile_data() {
    QTest::addColumn<QString>("yol");
    QTest::newRow("sembolik bag") << "sembolik";
    QTest::newRow("sabit bag") << "sabit";
    QTest::newRow("dolambacli yol") << "dolambacli";
}

void TestCheckLock::sqliteLockBelongsToTheFile() {
    QFETCH(QString, yol);
    TestDatabase tdb(TestDatabase::Kind::Sqlite);
    QVERIFY(tdb.open());  // made and upgraded, then closed again
    const QFileInfo dosya(tdb.config().path);
    QTemporaryDir baska;  // another folder, as another workstation's settings would name it
    DatabaseConfig ikinciYol = tdb.config();
    ikinciYol.createSqlite = false;
    if (yol == QLatin1String("sembolik")) {
        ikinciYol.path = baska.filePath(QStringLiteral("bag.sqlite"));
        QVERIFY(QFile::link(dosya.absoluteFilePath(), ikinciYol.path));
    } else if (yol == QLatin1String("sabit")) {
        ikinciYol.path = baska.filePath(QStringLiteral("sabit.sqlite"));
        QCOMPARE(::link(QFile::encodeName(dosya.absoluteFilePath()).constData(),
                        QFile::encodeName(ikinciYol.path).constData()),
                 0);
    } else {
        ikinciYol.path = dosya.absolutePath() + QStringLiteral("/./../") +
                         dosya.absoluteDir().dirName() + QLatin1Char('/') + dosya.fileName();
    }

    TDM1 bir, iki;
    QVERIFY(bir.connectTo(tdb.config()));
    QVERIFY2(iki.connectTo(ikinciYol), qPrintable(iki.connectError()));
    CheckLock kilitBir(bir), kilitIki(iki);
    QVERIFY(kilitBir.tryLock());
    QVERIFY(!kilitIki.tryLock());
    kilitBir.unlock();
    QVERIFY(kilitIki.tryLock());
    QVERIFY(!kilitBir.tryLock());
    kilitIki.unlock();
    // No lock file beside either name.
    QCOMPARE(QDir(baska.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).filter("kilit"),
             QStringList());
    QCOMPARE(QDir(dosya.absolutePath()).entryList(QDir::Files).filter("kilit"), QStringList());

    QCOMPARE(DatabaseIdentity::read(iki), DatabaseIdentity::read(bir));
    bir.exec(QStringLiteral("INSERT INTO EPOSTAQUE (KIMEGIDECEK,KONU) VALUES ('a@b.c','x')"));
    QCOMPARE(kuyrukSayisi(iki), 1);
    iki.exec(QStringLiteral("DELETE FROM EPOSTAQUE"));
    QCOMPARE(kuyrukSayisi(bir), 0);
    const QString gunluk =
        SqlValue::text(bir.readAll(QStringLiteral("PRAGMA journal_mode")).first().value(0));
    QCOMPARE(gunluk,
             yol == QLatin1String("sabit") ? QStringLiteral("delete") : QStringLiteral("wal"));
}

// Every workstation derives the same identity for one database, however its settings file
// names the server; another database has another identity.
void TestCheckLock::databaseId() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind), diger(kind);
    auto dm = tdb.open(false);
    auto baskaDb = diger.open(false);
    QVERIFY(dm && baskaDb);

    DatabaseConfig baskaYazim = tdb.config();
    if (kind == TestDatabase::Kind::Postgres) {
        baskaYazim.server = baskaYazim.server == QLatin1String("localhost")
                                ? QStringLiteral("127.0.0.1")
                                : QStringLiteral("localhost");
    } else {
        // The same file reached through a detour.
        const QFileInfo dosya(baskaYazim.path);
        baskaYazim.path = dosya.absolutePath() + QStringLiteral("/./../") +
                          dosya.absoluteDir().dirName() + QLatin1Char('/') + dosya.fileName();
    }
    TDM1 ikinci;
    QVERIFY(ikinci.connectTo(baskaYazim));

    const QString kimlik = DatabaseIdentity::read(*dm);
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(kimlik).hasMatch(),
             qPrintable(kimlik));
    QCOMPARE(DatabaseIdentity::read(ikinci), kimlik);
    QVERIFY(DatabaseIdentity::read(*baskaDb) != kimlik);
}

QTEST_GUILESS_MAIN(TestCheckLock)
#include "test_check_lock.moc"
