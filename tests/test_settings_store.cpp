// The settings row MESAJAYAR: the default row, the read rules, the save, and passwords stored
// protected with a key file beside the settings file.
#include <QFile>
#include <QSqlRecord>
#include <QtTest>

#include "data/DataModule.h"
#include "data/SettingsTable.h"
#include "data/SqlValue.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "support/TestDatabase.h"

namespace {
// Returns every MESAJAYAR row ordered by MESAJAYARID. The tests use its size to count settings
// rows and at(0) as the row with the lowest id, which here is the row inserted first.
QList<QSqlRecord> settingsRows(const TDM1& dm) {
    return dm.readAll(QStringLiteral("SELECT * FROM MESAJAYAR ORDER BY MESAJAYARID"));
}

// Builds the key file path from a settings file path in this test database's folder, so each
// test's SecretBox keeps its key apart from every other test's. The settings file itself is never
// created.
QString keyFile(const TestDatabase& tdb) {
    return SecretBox::keyFileFor(tdb.folder() + QStringLiteral("/zorirederer.ini"));
}

// Inserts one complete settings row as another program would write it, with both passwords in
// clear text exactly as passed. The fixed values it writes (port 25, interval 15, hourly cap 40,
// both switches on) are the values the later checks look for.
void appendLine(const TDM1& dm, const QString& emailPassword, const QString& smsPassword) {
    dm.exec(QStringLiteral("INSERT INTO MESAJAYAR (EPOSTASUNUCUADI, EPOSTAHESAPADI, "
                           "EPOSTASUNUCUPORT, EPOSTASIFRE, EPOSTATESTADRES, EPOSTAACIK, "
                           "SMSSERVISADRES, SMSKULLANICIADI, SMSSIFRE, SMSTESTNUMBER, SMSACIK, "
                           "KONTROLDAKIKAARALIGI, SAATLIKMAILADEDI) VALUES (?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("posta.firma.com.tr"), QStringLiteral("gumruk@firma.com.tr"), 25,
             emailPassword, QStringLiteral("mudur@firma.com.tr"), 1,
             QStringLiteral("https://sms.ornek.net/api"), QStringLiteral("smskullanici"), smsPassword,
             QStringLiteral("+905321234567"), 1, 15, 40});
}
}  // namespace

// A slot whose _data fills a "db" column builds its own TestDatabase of that kind, plus its own
// SecretBox and SettingsStore. Nothing carries over from one slot to the next except through the
// files and rows that slot creates.
class TestSettingsStore : public QObject {
    Q_OBJECT

private slots:
    void defaultRowOnEmptyTable_data() { addDatabaseRows(); }
    void defaultRowOnEmptyTable();
    void roundTrip_data();
    void roundTrip();
    void saveUpdatesFirstRowOnly_data() { addDatabaseRows(); }
    void saveUpdatesFirstRowOnly();
    void smsFieldsCarriedThrough_data() { addDatabaseRows(); }
    void smsFieldsCarriedThrough();
    void unreadableNumbers_data();
    void unreadableNumbers();
    void clearTextPasswordProtectedAtNextSave_data() { addDatabaseRows(); }
    void clearTextPasswordProtectedAtNextSave();
    void passwordTooLongForProtectedFormWritesNothing_data() { addDatabaseRows(); }
    void passwordTooLongForProtectedFormWritesNothing();
    void keyProblemsGiveSecretError_data();
    void keyProblemsGiveSecretError();
    void secretBoxRoundTrip_data();
    void secretBoxRoundTrip();
    void keyFileOwnerOnly();
    void typedNumbers_data();
    void typedNumbers();
};

// Loading from an empty MESAJAYAR table must give the default record, write it as the single
// settings row, and leave the key file uncreated, because nothing needs protecting yet.
void TestSettingsStore::defaultRowOnEmptyTable() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    SecretBox box(keyFile(tdb));
    SettingsStore store(*dm, box);

    // The table is empty at this point, so this load runs down the default path. The checks below
    // show both the defaults it fills in and the one row it inserts.
    store.AyarlariGetir();

    const SettingsRecord& a = store.record();
    QCOMPARE(a.msj_ePostaSunucuAdi, QStringLiteral("smtp.ornek.com.tr"));
    QCOMPARE(a.msj_ePostaHesapAdi, QStringLiteral("bildirim@ornek.com.tr"));
    QCOMPARE(a.msj_ePostaTestAdres, QStringLiteral("test@ornek.com.tr"));
    QCOMPARE(a.msj_ePostaSunucuPort, 587);
    QCOMPARE(a.msj_ePostaSifre, QString());
    QCOMPARE(a.msj_ePostaAcik, false);
    QCOMPARE(a.msj_ePostaSaatlikMailAdet, 80);
    QCOMPARE(a.msj_KontrolDakikaAraligi, 60);
    QCOMPARE(a.msj_SMSServisAdres, QString());
    QCOMPARE(a.msj_SMSSifre, QString());
    QCOMPARE(a.msj_SMSAcik, false);
    // The load itself created this row; nothing else in this test writes to the table.
    QCOMPARE(settingsRows(*dm).size(), 1);
    // Empty passwords need no key.
    QVERIFY(!QFile::exists(box.keyFile()));

    // A second load finds the row it wrote before, so the count stays at 1. Loading inserts only
    // when the table has no row at all.
    store.AyarlariGetir();
    QCOMPARE(settingsRows(*dm).size(), 1);
}

// Each database gets three cases. The text value goes into every text field and the count into
// port, hourly cap and interval, so one case tests every column of the same kind at once.
void TestSettingsStore::roundTrip_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("text");  // every text field gets this
    QTest::addColumn<int>("count");       // port, cap and interval
    QTest::addColumn<bool>("acik");
    QTest::addColumn<QString>("password");
    for (const char* db : {"sqlite", "postgres"}) {
        QTest::addRow("%s/ordinary", db)
            << db << "posta.şirket.com.tr" << 465 << true << "Gizli;Şifre}1";
        // 300 two-byte letters exceed every text column, so each field comes back cut to its own
        // width. The numbers are 0, and the 100-letter password is exactly as long as the password
        // columns hold.
        QTest::addRow("%s/longer than every column", db)
            << db << QString(300, QChar(u'ğ')) << 0 << false << QString(100, QLatin1Char('p'));
        // Empty texts must stay empty rather than turn into defaults. The value -5 must come back
        // as -5 in all three number fields, which shows that neither save nor load clamps them to
        // a range.
        QTest::addRow("%s/empty texts, negative numbers", db) << db << "" << -5 << true << "";
    }
}

void TestSettingsStore::roundTrip() {
    QFETCH(QString, db);
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(bool, acik);
    QFETCH(QString, password);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    SecretBox box(keyFile(tdb));
    SettingsStore store(*dm, box);
    // Every field is set by hand. The SMS switch takes the opposite of the e-mail switch, so two
    // columns swapped on save or on load would show up as a mismatch.
    SettingsRecord a;
    a.msj_ePostaSunucuAdi = text;
    a.msj_ePostaHesapAdi = text;
    a.msj_ePostaSunucuPort = count;
    a.msj_ePostaSifre = password;
    a.msj_ePostaTestAdres = text;
    a.msj_ePostaAcik = acik;
    a.msj_ePostaSaatlikMailAdet = count;
    a.msj_SMSServisAdres = text;
    a.msj_SMSKullaniciAdi = text;
    a.msj_SMSSifre = password;
    a.msj_SMSTestNumber = text;
    a.msj_SMSAcik = !acik;
    a.msj_KontrolDakikaAraligi = count;

    // The table is empty, so this save is the first write of the settings row.
    store.AyarlariKaydet(a);
    // Read back by a store that holds nothing yet.
    SettingsStore reader(*dm, box);
    reader.AyarlariGetir();
    a = reader.record();

    // Saving into an empty table leaves exactly one row; a save does not add a second one.
    QCOMPARE(settingsRows(*dm).size(), 1);
    // Text comes back at most as long as its column: 100 characters for server, account, test
    // address and SMS user, 255 for the SMS service address, and 13 for the SMS test number. In
    // the long case, 300 letters read back as the first 100.
    QCOMPARE(a.msj_ePostaSunucuAdi, text.left(100));
    QCOMPARE(a.msj_ePostaHesapAdi, text.left(100));
    QCOMPARE(a.msj_ePostaTestAdres, text.left(100));
    QCOMPARE(a.msj_SMSServisAdres, text.left(255));
    QCOMPARE(a.msj_SMSKullaniciAdi, text.left(100));
    QCOMPARE(a.msj_SMSTestNumber, text.left(13));
    // A password must survive protection on save and opening on load. left(100) leaves the
    // 100-character case unchanged, so that password is checked in full.
    QCOMPARE(a.msj_ePostaSifre, password.left(100));
    QCOMPARE(a.msj_SMSSifre, password.left(100));
    // The numbers come back exactly as given, 0 and -5 included.
    QCOMPARE(a.msj_ePostaSunucuPort, count);
    QCOMPARE(a.msj_ePostaSaatlikMailAdet, count);
    QCOMPARE(a.msj_KontrolDakikaAraligi, count);
    QCOMPARE(a.msj_ePostaAcik, acik);
    QCOMPARE(a.msj_SMSAcik, !acik);
}

// Two settings rows already exist. The load takes the first one, the save must change only that
// row, and later loads and saves must keep working on that same row.
void TestSettingsStore::saveUpdatesFirstRowOnly() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    // Two clear-text rows with different e-mail passwords, so the password alone shows which row a
    // load picked.
    appendLine(*dm, QStringLiteral("bir"), QString());
    appendLine(*dm, QStringLiteral("iki"), QString());
    SecretBox box(keyFile(tdb));
    SettingsStore store(*dm, box);
    // The "bir" password shows that the load picked the row inserted first.
    store.AyarlariGetir();
    QCOMPARE(store.record().msj_ePostaSifre, QStringLiteral("bir"));
    SettingsRecord a = store.record();
    a.msj_ePostaSunucuAdi = QStringLiteral("yeni.sunucu.com.tr");

    store.AyarlariKaydet(a);

    const QList<QSqlRecord> rows = settingsRows(*dm);
    // Still two rows: the save updated a row and inserted nothing.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).value(QStringLiteral("EPOSTASUNUCUADI")).toString(),
             QStringLiteral("yeni.sunucu.com.tr"));
    // The second row keeps the server and password that appendLine gave it.
    QCOMPARE(rows.at(1).value(QStringLiteral("EPOSTASUNUCUADI")).toString(),
             QStringLiteral("posta.firma.com.tr"));
    QCOMPARE(rows.at(1).value(QStringLiteral("EPOSTASIFRE")).toString(), QStringLiteral("iki"));

    // The saved row stays the settings row for the next load and the next save, wherever the
    // server now returns it among the rows.
    store.AyarlariGetir();
    QCOMPARE(store.record().msj_ePostaSunucuAdi, QStringLiteral("yeni.sunucu.com.tr"));
    QCOMPARE(store.record().msj_ePostaSifre, QStringLiteral("bir"));
    // A second save of the reloaded record must land on the same row again, and the second row
    // still stays untouched.
    a = store.record();
    a.msj_ePostaSunucuAdi = QStringLiteral("ucuncu.sunucu.com.tr");
    store.AyarlariKaydet(a);
    const QList<QSqlRecord> after = settingsRows(*dm);
    QCOMPARE(after.at(0).value(QStringLiteral("EPOSTASUNUCUADI")).toString(),
             QStringLiteral("ucuncu.sunucu.com.tr"));
    QCOMPARE(after.at(1).value(QStringLiteral("EPOSTASUNUCUADI")).toString(),
             QStringLiteral("posta.firma.com.tr"));
}

// Only e-mail fields are edited between load and save. Every SMS column, the interval and the
// hourly cap must be written back as appendLine stored them.
void TestSettingsStore::smsFieldsCarriedThrough() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    // The SMS password goes in as clear text with a separator and a Turkish letter in it.
    appendLine(*dm, QStringLiteral("posta"), QStringLiteral("sms;şifre"));
    SecretBox box(keyFile(tdb));
    SettingsStore store(*dm, box);
    store.AyarlariGetir();
    SettingsRecord a = store.record();
    a.msj_ePostaSunucuAdi = QStringLiteral("baska.sunucu");
    a.msj_ePostaAcik = false;

    store.AyarlariKaydet(a);

    const QSqlRecord r = settingsRows(*dm).first();
    QCOMPARE(r.value(QStringLiteral("SMSSERVISADRES")).toString(),
             QStringLiteral("https://sms.ornek.net/api"));
    QCOMPARE(r.value(QStringLiteral("SMSKULLANICIADI")).toString(), QStringLiteral("smskullanici"));
    QCOMPARE(r.value(QStringLiteral("SMSTESTNUMBER")).toString(), QStringLiteral("+905321234567"));
    // SqlValue::boolean is used so the check holds whatever type each driver returns for the flag
    // column.
    QCOMPARE(SqlValue::boolean(r.value(QStringLiteral("SMSACIK"))), true);
    // Clear text passes through reveal unchanged (see secretBoxRoundTrip), so this check holds
    // whether the save wrote the SMS password protected or as it was.
    QCOMPARE(box.reveal(r.value(QStringLiteral("SMSSIFRE")).toString()), QStringLiteral("sms;şifre"));
    QCOMPARE(SqlValue::boolean(r.value(QStringLiteral("EPOSTAACIK"))), false);
    QCOMPARE(SqlValue::integer(r.value(QStringLiteral("KONTROLDAKIKAARALIGI"))), 15);
    QCOMPARE(SqlValue::integer(r.value(QStringLiteral("SAATLIKMAILADEDI"))), 40);
}

// value is an SQL literal written into all three number columns; port, interval and count are what
// the record must hold afterwards. NULL and letters turn into 587 for the port and 60 for the
// interval, but the hourly cap becomes 0, not the 80 an empty table gets.
void TestSettingsStore::unreadableNumbers_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("value");  // SQL literal put into port, interval and cap
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("count");
    QTest::newRow("sqlite/null") << "sqlite"
                                 << "NULL" << 587 << 60 << 0;
    QTest::newRow("postgres/null") << "postgres"
                                   << "NULL" << 587 << 60 << 0;
    // SQLite keeps whatever another program wrote, even letters in an int column.
    QTest::newRow("sqlite/letters") << "sqlite"
                                    << "'abc'" << 587 << 60 << 0;
    // Readable numbers pass through unchanged in all three columns.
    QTest::newRow("sqlite/numbers") << "sqlite"
                                    << "2525" << 2525 << 2525 << 2525;
    QTest::newRow("postgres/numbers") << "postgres"
                                      << "2525" << 2525 << 2525 << 2525;
}

void TestSettingsStore::unreadableNumbers() {
    QFETCH(QString, db);
    QFETCH(QString, value);
    QFETCH(int, port);
    QFETCH(int, interval);
    QFETCH(int, count);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    // The literal goes into the SQL text through arg() instead of a bound value, so NULL and the
    // quoted letters reach the columns as SQL.
    dm->exec(QStringLiteral("INSERT INTO MESAJAYAR (EPOSTASUNUCUPORT, KONTROLDAKIKAARALIGI, "
                            "SAATLIKMAILADEDI) VALUES (%1, %1, %1)")
                 .arg(value));
    SecretBox box(keyFile(tdb));
    SettingsStore store(*dm, box);
    // Only the three number columns were set, and every other column keeps whatever the table
    // gives it by itself.
    store.AyarlariGetir();
    QCOMPARE(store.record().msj_ePostaSunucuPort, port);
    QCOMPARE(store.record().msj_KontrolDakikaAraligi, interval);
    QCOMPARE(store.record().msj_ePostaSaatlikMailAdet, count);
}

// A password stored in clear text by another program loads as it is. The next save writes its
// protected form, which starts with "ZS1:" and does not contain the clear text, and that form
// still reads back to the same password.
void TestSettingsStore::clearTextPasswordProtectedAtNextSave() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    const QString password = QStringLiteral("eski;Şifre}42");
    appendLine(*dm, password, QString());
    SecretBox box(keyFile(tdb));
    SettingsStore store(*dm, box);

    store.AyarlariGetir();
    QCOMPARE(store.record().msj_ePostaSifre, password);
    // Saving the record unchanged is enough to make the store rewrite the password in protected
    // form.
    store.AyarlariKaydet(store.record());

    const QString stored =
        settingsRows(*dm).first().value(QStringLiteral("EPOSTASIFRE")).toString();
    // On failure, QVERIFY2 prints the stored text.
    QVERIFY2(stored.startsWith(QStringLiteral("ZS1:")), qPrintable(stored));
    QVERIFY(!stored.contains(QStringLiteral("eski")));
    // A store that holds nothing yet reads the protected column back to the clear password.
    SettingsStore reopened(*dm, box);
    reopened.AyarlariGetir();
    QCOMPARE(reopened.record().msj_ePostaSifre, password);
    // A second start with a fresh box on the same key file reads it too.
    SecretBox sameKey(keyFile(tdb));
    // The key lives in the file, not in the SecretBox object, so a new box on the same path opens
    // what the first one wrote.
    QCOMPARE(sameKey.reveal(stored), password);
}

// A password whose protected form cannot fit its column must make the save throw SecretError. The
// row must then be left as it was, including fields the save would otherwise have changed.
void TestSettingsStore::passwordTooLongForProtectedFormWritesNothing() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    appendLine(*dm, QStringLiteral("eski"), QString());
    SecretBox box(keyFile(tdb));
    SettingsStore store(*dm, box);
    store.AyarlariGetir();
    SettingsRecord a = store.record();
    a.msj_ePostaSunucuAdi = QStringLiteral("degismemeli");
    // 100 letters of two bytes each: the protected form needs more than the column's 255.
    a.msj_ePostaSifre = QString(100, QChar(u'ş'));

    // The server name was edited in the same save, so the check below that reads the row shows the
    // whole update was skipped, not only the password.
    QVERIFY_THROWS_EXCEPTION(SecretError, store.AyarlariKaydet(a));
    // The record holds what was to be saved, as the window's inputs still show it.
    QCOMPARE(store.record().msj_ePostaSunucuAdi, QStringLiteral("degismemeli"));

    // Both the server and the password are still the ones appendLine wrote.
    const QSqlRecord r = settingsRows(*dm).first();
    QCOMPARE(r.value(QStringLiteral("EPOSTASUNUCUADI")).toString(),
             QStringLiteral("posta.firma.com.tr"));
    QCOMPARE(r.value(QStringLiteral("EPOSTASIFRE")).toString(), QStringLiteral("eski"));
}

// Three ways a stored protected password can become impossible to open: the key file is removed,
// replaced by a new key, or overwritten with a few bytes.
void TestSettingsStore::keyProblemsGiveSecretError_data() {
    QTest::addColumn<QString>("problem");
    QTest::newRow("missing key file") << "missing";
    QTest::newRow("another installation's key") << "wrong";
    QTest::newRow("damaged key file") << "damaged";
}

// This runs on SQLite only, because the case lies in the key file and not in the database.
void TestSettingsStore::keyProblemsGiveSecretError() {
    QFETCH(QString, problem);
    TestDatabase tdb(TestDatabase::Kind::Sqlite);
    auto dm = tdb.open();
    QVERIFY(dm);
    const QString key = keyFile(tdb);
    {
        SecretBox box(key);
        SettingsStore store(*dm, box);
        store.AyarlariGetir();
        SettingsRecord a = store.record();
        a.msj_ePostaSifre = QStringLiteral("dogru-sifre");
        store.AyarlariKaydet(a);
    }
    if (problem == QLatin1String("missing")) {
        QVERIFY(QFile::remove(key));
    } else if (problem == QLatin1String("wrong")) {
        QVERIFY(QFile::remove(key));
        SecretBox(key).protect(QStringLiteral("yeni anahtar yapar"));
    } else {
        // The file is truncated and given 4 bytes, far fewer than the 32 that protect writes.
        QFile f(key);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("kisa");
    }
    // A new box and store read the row as a program started afterwards would.
    SecretBox box(key);
    SettingsStore store(*dm, box);
    try {
        store.AyarlariGetir();
        QFAIL("a password that cannot be opened must not load");
    } catch (const SecretError& e) {
        // The message must name the key file path, so the reader knows which file to restore.
        QVERIFY2(e.text().contains(key), qPrintable(e.text()));
        // The error's own text: whoever shows it puts the "HATA: " lead-in in front, once.
        QVERIFY2(!e.text().startsWith(QStringLiteral("HATA")), qPrintable(e.text()));
    }
    // Nothing half-loaded: the record is as it was (nothing loaded yet), never with the row's
    // server and an empty password in it.
    QCOMPARE(store.record().msj_ePostaSunucuAdi, SettingsRecord{}.msj_ePostaSunucuAdi);
}

// The last case, 100 characters, is the longest password that roundTrip stores, and its protected
// form must still fit the 255-character column.
void TestSettingsStore::secretBoxRoundTrip_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << "parola123";
    QTest::newRow("separators") << ";}{=\"'";
    QTest::newRow("turkish") << "İğüşöçı ĞÜŞÖÇ";
    QTest::newRow("100 characters") << QString(100, QLatin1Char('x'));
}

void TestSettingsStore::secretBoxRoundTrip() {
    QFETCH(QString, password);
    QTemporaryDir dir;
    // The key path lies in a subfolder the temporary directory does not have yet.
    SecretBox box(dir.filePath(QStringLiteral("alt/zorirederer.key")));
    // Two protections of the same password with one key.
    const QString first = box.protect(password);
    const QString second = box.protect(password);
    QVERIFY(SecretBox::isProtected(first));
    // The protected form must fit the 255-character password column.
    QVERIFY(first.size() <= 255);
    QVERIFY(!first.contains(password));
    QVERIFY(first != second);  // a fresh nonce every time
    QCOMPARE(box.reveal(first), password);
    QCOMPARE(box.reveal(second), password);
    // A stored form with a changed byte does not open to anything.
    QString damaged = first;
    const int yer = 12;  // inside the nonce; every bit of it counts
    // The character at index 12 is replaced by 'A', or by 'B' when it already is 'A', so it always
    // changes.
    damaged[yer] = damaged[yer] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    QVERIFY_THROWS_EXCEPTION(SecretError, box.reveal(damaged));
    // Clear text passes as it is; empty stays empty and needs no key.
    QCOMPARE(box.reveal(password), password);
    // An empty password protects to an empty string, and the box on "yok.key" never creates its
    // key file.
    QCOMPARE(SecretBox(dir.filePath(QStringLiteral("yok.key"))).protect(QString()), QString());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("yok.key"))));
}

// The key file sits in the same folder as the settings file it is derived from. After the first
// protect it exists, readable by its owner only, and holds 32 bytes.
void TestSettingsStore::keyFileOwnerOnly() {
    QTemporaryDir dir;
    SecretBox box(SecretBox::keyFileFor(dir.filePath(QStringLiteral("zorirederer.ini"))));
    // keyFileFor only swaps the file name: the folder of the key file is the folder of the given
    // ini path.
    QCOMPARE(QFileInfo(box.keyFile()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    box.protect(QStringLiteral("x"));
    // No group or other bit (read, write or execute) may be set.
    QCOMPARE(QFile::permissions(box.keyFile()) &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                  QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    QVERIFY(QFile::permissions(box.keyFile()).testFlag(QFileDevice::ReadOwner));
    QCOMPARE(QFileInfo(box.keyFile()).size(), qint64(32));
}

// A number typed into the settings tab: the whole text must be a whole number, or the
// setting's own default is taken and the input is to show it.
void TestSettingsStore::typedNumbers_data() {
    // The same texts are read for all three number settings in typedNumbers, so -1 means each
    // setting's own default rather than one shared value.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");  // for the port; -1: the port's default
    QTest::newRow("sayı") << "2525" << 2525;
    // Leading spaces and a plus sign are accepted.
    QTest::newRow("önde boşluk ve artı") << " +40" << 40;
    QTest::newRow("eksi") << "-5" << -5;
    QTest::newRow("en büyük 32 bit") << "2147483647" << 2147483647;
    // 2147483648 is one more than the largest 32-bit int, so it does not read and the default is
    // taken.
    QTest::newRow("32 biti aşan") << "2147483648" << -1;
    // Trailing white space is refused, even though leading spaces are accepted.
    QTest::newRow("sonda boşluk") << "25 " << -1;
    QTest::newRow("sonda satır sonu") << "25\n" << -1;
    QTest::newRow("harfli") << "12a" << -1;
    QTest::newRow("yalnız boşluk") << "   " << -1;
    QTest::newRow("boş") << "" << -1;
}

// A text that reads gives the same value for every setting. A text that does not read gives each
// setting its own defaultValue, with tookDefault set so the input can show it.
void TestSettingsStore::typedNumbers() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    // Each setting falls back to its own default: port, hourly cap and interval differ.
    for (const Settings::Number* settings :
         {&Settings::EPostaSunucuPort, &Settings::SaatlikMailAdedi, &Settings::KontrolDakikaAraligi}) {
        // inputNumber returns both the number to store and whether it fell back to the default.
        const Settings::InputNumber readBack = Settings::inputNumber(text, *settings);
        QCOMPARE(readBack.tookDefault, expected == -1);
        QCOMPARE(readBack.value, expected == -1 ? settings->defaultValue : expected);
    }
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"
