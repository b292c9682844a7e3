// The message plan and the sent-message log, on SQLite and on PostgreSQL.

#include <QSqlRecord>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "helpers/Clock.h"
#include "plan/MessagePlan.h"
#include "support/TestDatabase.h"

namespace {

// Fixed send time for every log row written by these tests; logRowFields expects GONDERIMZAMANI to
// equal it exactly.
const QDateTime recordTime(QDate(2015, 12, 14), QTime(9, 5, 3));

// Plan row for (KONUTURU, KACGUNKALA) with the four recipient flags written as SQL literals
// ('1', '0' or NULL): quoted digits read as a bit on every server.
void insertPlanRow(const TDM1& dm, int subjectKind, int daysLeft, const QString& creator,
              const QString& registrant, const QString& manager, const QString& customer) {
    // MESAJTIPI is always written as 1, and the four flag arguments go into the SQL text unquoted,
    // so callers pass ready literals.
    dm.exec(QStringLiteral("INSERT INTO MESAJPLAN (KONUTURU,KACGUNKALA,MESAJTIPI,"
                           "DOSYAYIOLUSTURANAGONDER,DOSYAYITESCILEDENEGONDER,YONETICIYEGONDER,"
                           "MUSTERIYEGONDER) VALUES (%1,%2,1,%3,%4,%5,%6)")
                .arg(subjectKind)
                .arg(daysLeft)
                .arg(creator, registrant, manager, customer));
}

QString bitLiteral(const QString& value) {
    // "1" becomes '1' and "0" becomes '0', while "NULL" stays bare so the column receives a real
    // NULL.
    return value == QLatin1String("NULL") ? value : QLatin1Char('\'') + value + QLatin1Char('\'');
}

QList<QSqlRecord> logRows(const TDM1& dm) {
    // Ordered by id, so rows come back in the order they were written and rows[0] is the first log
    // entry.
    return dm.readAll(QStringLiteral("SELECT * FROM GIDENMESAJLOG ORDER BY GIDENMESAJLOGID"));
}

}  // namespace

class TestMessagePlan : public QObject {
    Q_OBJECT

private slots:
    void statements_data();
    void statements();
    void mainSwitchSilencesPlan_data();
    void mainSwitchSilencesPlan();
    // The test body fetches a db column from these rows to pick the server.
    void noPlanRowMeansNoNotice_data() { addDatabaseRows(); }
    void noPlanRowMeansNoNotice();
    void recipientsComeFromFirstPlanRow_data();
    void recipientsComeFromFirstPlanRow();
    void sentLogClosesOnlyItsOwnNotice_data() { addDatabaseRows(); }
    void sentLogClosesOnlyItsOwnNotice();
    void logRowFields_data() { addDatabaseRows(); }
    void logRowFields();
    void longTextsAreCut_data() { addDatabaseRows(); }
    void longTextsAreCut();
    void attachmentFileContent_data() { addDatabaseRows(); }
    void attachmentFileContent();
};

void TestMessagePlan::statements_data() {
    QTest::addColumn<QString>("produced");
    QTest::addColumn<QString>("expected");
    // The produced statements are compared as exact text, line breaks included.
    QTest::newRow("master switch") << MessagePlan::masterSwitchQuery()
                                   << "SELECT SABITID,GECICIMAILGONDERIMACIK FROM SABITLER";
    // A negative day count is written as a plain signed number in the WHERE clause.
    QTest::newRow("plan, negative day count")
        << MessagePlan::planQuery(0, -3)
        << "SELECT MESAJPLANID,KONUTURU,KACGUNKALA,MESAJTIPI FROM MESAJPLAN\n"
           "WHERE KONUTURU = 0 AND KACGUNKALA = -3";
    QTest::newRow("recipients")
        << MessagePlan::recipientsQuery(0, 7)
        << "SELECT MESAJPLANID,KONUTURU,KACGUNKALA,MESAJTIPI,DOSYAYIOLUSTURANAGONDER,"
           "DOSYAYITESCILEDENEGONDER,YONETICIYEGONDER,MUSTERIYEGONDER FROM MESAJPLAN\n"
           "WHERE KONUTURU = 0 AND KACGUNKALA = 7";
    // The log query binds the file, subject type and day count by name instead of building them
    // into the text.
    QTest::newRow("log") << MessagePlan::logQuery()
                         << "SELECT * FROM GIDENMESAJLOG\nWHERE DOSYAID = :DOSYAID\n"
                            "AND KONUTURU = :KONUTURU\nAND KACGUNKALA = :KACGUNKALA";
}

void TestMessagePlan::statements() {
    QFETCH(QString, produced);
    QFETCH(QString, expected);
    QCOMPARE(produced, expected);
}

void TestMessagePlan::mainSwitchSilencesPlan_data() {
    QTest::addColumn<QString>("db");
    // "satir yok" is not SQL; the test deletes every SABITLER row for it instead.
    QTest::addColumn<QString>("key");  // SQL literal, or "satir yok" for an empty SABITLER
    QTest::addColumn<bool>("goes");
    // Every case runs once on SQLite and once on PostgreSQL.
    for (const QString db : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        const QByteArray d = db.toLatin1();
        QTest::newRow(d + " kapali") << db << QStringLiteral("'0'") << false;
        QTest::newRow(d + " NULL") << db << QStringLiteral("NULL") << false;
        QTest::newRow(d + " acik") << db << QStringLiteral("'1'") << true;
        QTest::newRow(d + " SABITLER bos") << db << QStringLiteral("satir yok") << false;
    }
}

void TestMessagePlan::mainSwitchSilencesPlan() {
    QFETCH(QString, db);
    QFETCH(QString, key);
    QFETCH(bool, goes);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    // Either SABITLER is emptied or its switch column is set to the row's literal, so '0', NULL
    // and a missing row can all be shown to silence the plan.
    if (key == QLatin1String("satir yok"))
        dm->exec(QStringLiteral("DELETE FROM SABITLER"));
    else
        dm->exec(QStringLiteral("UPDATE SABITLER SET GECICIMAILGONDERIMACIK = ") + key);
    insertPlanRow(*dm, 0, 7, QStringLiteral("'1'"), QStringLiteral("'0'"), QStringLiteral("'0'"),
             QStringLiteral("'1'"));

    FixedClock clock(recordTime);
    MessagePlan plan(*dm, clock);
    // Only the '1' switch makes the notice due; '0', NULL and an empty SABITLER all give false.
    QCOMPARE(plan.MesajGidecek(0, 7), goes);

    // The recipients are answered from the plan whatever the switch says.
    bool o = false, t = true, y = true, m = false;
    QVERIFY(plan.MesajKimeGidecek(0, 7, o, t, y, m));
    QCOMPARE(o, true);
    QCOMPARE(t, false);
    QCOMPARE(y, false);
    QCOMPARE(m, true);
}

void TestMessagePlan::noPlanRowMeansNoNotice() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    dm->exec(QStringLiteral("UPDATE SABITLER SET GECICIMAILGONDERIMACIK = '1'"));
    // Plan rows for 7, 0 and -3 days under subject type 0 only.
    insertPlanRow(*dm, 0, 7, "'1'", "'1'", "'1'", "'1'");
    insertPlanRow(*dm, 0, 0, "'1'", "'1'", "'1'", "'1'");
    insertPlanRow(*dm, 0, -3, "'1'", "'1'", "'1'", "'1'");

    FixedClock clock(recordTime);
    MessagePlan plan(*dm, clock);
    // The planned counts, negative ones included, are due; their neighbours and the same count
    // under another subject type are not.
    QVERIFY(plan.MesajGidecek(0, 7));
    QVERIFY(plan.MesajGidecek(0, 0));
    QVERIFY(plan.MesajGidecek(0, -3));
    QVERIFY(!plan.MesajGidecek(0, 3));
    QVERIFY(!plan.MesajGidecek(0, 6));
    QVERIFY(!plan.MesajGidecek(1, 7));

    // With no plan row for (0, 3) the call returns false and clears all four flags, even though
    // each started true.
    bool o = true, t = true, y = true, m = true;
    QVERIFY(!plan.MesajKimeGidecek(0, 3, o, t, y, m));
    QVERIFY(!o && !t && !y && !m);
}

void TestMessagePlan::recipientsComeFromFirstPlanRow_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QStringList>("firstRow");  // the four flags of the first plan row
    QTest::addColumn<QList<bool>>("flags");
    // Every case runs once on SQLite and once on PostgreSQL.
    for (const QString db : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        const QByteArray d = db.toLatin1();
        QTest::newRow(d + " olusturan")
            << db << QStringList{"1", "0", "0", "0"} << QList<bool>{true, false, false, false};
        QTest::newRow(d + " tescil eden")
            << db << QStringList{"0", "1", "0", "0"} << QList<bool>{false, true, false, false};
        QTest::newRow(d + " yonetici")
            << db << QStringList{"0", "0", "1", "0"} << QList<bool>{false, false, true, false};
        QTest::newRow(d + " musteri")
            << db << QStringList{"0", "0", "0", "1"} << QList<bool>{false, false, false, true};
        // NULL flags read as false, the same as '0'.
        QTest::newRow(d + " hepsi NULL") << db << QStringList{"NULL", "NULL", "NULL", "NULL"}
                                         << QList<bool>{false, false, false, false};
        QTest::newRow(d + " hepsi kapali")
            << db << QStringList{"0", "0", "0", "0"} << QList<bool>{false, false, false, false};
    }
}

void TestMessagePlan::recipientsComeFromFirstPlanRow() {
    QFETCH(QString, db);
    QFETCH(QStringList, firstRow);
    QFETCH(QList<bool>, flags);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    dm->exec(QStringLiteral("UPDATE SABITLER SET GECICIMAILGONDERIMACIK = '1'"));
    insertPlanRow(*dm, 0, 5, bitLiteral(firstRow[0]), bitLiteral(firstRow[1]), bitLiteral(firstRow[2]),
             bitLiteral(firstRow[3]));
    // A second row for the same pair names everybody; it must not change the answer.
    insertPlanRow(*dm, 0, 5, "'1'", "'1'", "'1'", "'1'");

    FixedClock clock(recordTime);
    MessagePlan plan(*dm, clock);
    QVERIFY(plan.MesajGidecek(0, 5));
    // Each flag starts as the opposite of the expected value, so only a real write of all four can
    // pass.
    bool o = !flags[0], t = !flags[1], y = !flags[2], m = !flags[3];
    QVERIFY(plan.MesajKimeGidecek(0, 5, o, t, y, m));
    QCOMPARE((QList<bool>{o, t, y, m}), flags);
}

void TestMessagePlan::sentLogClosesOnlyItsOwnNotice() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    FixedClock clock(recordTime);
    MessagePlan plan(*dm, clock);

    // Nothing has been logged yet, so even the pair about to be recorded is not yet marked as
    // sent.
    QVERIFY(!plan.MesajGitti(42, 0, 7));
    // Logs file 42, subject type 0, seven days left, with an empty report path.
    plan.MesajGittiKaydet(42, 0, 7, "a@ornek.com", "Konu", "Mesaj", QString());
    // A queued mail about the same file is logged under (1, 0).
    plan.appendLogRow(42, 1, 0, "b@ornek.com", "Kuyruk", "Mesaj", QVariant());

    QVERIFY(plan.MesajGitti(42, 0, 7));
    QVERIFY(!plan.MesajGitti(42, 0, 0));   // the same file's last-day notice is still due
    QVERIFY(!plan.MesajGitti(43, 0, 7));   // another file's seven-day notice too
    QVERIFY(!plan.MesajGitti(42, 0, -7));  // the sign of the day count matters
    // The queued row counts as sent for its own pair, but file 0 has no row under (1, 0).
    QVERIFY(plan.MesajGitti(42, 1, 0));
    QVERIFY(!plan.MesajGitti(0, 1, 0));
}

void TestMessagePlan::logRowFields() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    FixedClock clock(recordTime);
    MessagePlan plan(*dm, clock);

    // Turkish letters in both cases check that the subject and message come back unchanged from
    // either server.
    const QString subject = QStringLiteral("GEÇİCİ İTHALAT süresi doluyor: ğüşıöç ĞÜŞİÖÇ");
    const QString message = QStringLiteral("Sayın ilgili,\r\nSüre sonu yaklaşıyor.");
    // The report path names a file that is never created, so the attachment column must stay NULL
    // rather than the call failing.
    plan.MesajGittiKaydet(1001, 0, -3, "a@ornek.com,b@ornek.com", subject, message,
                          tdb.folder() + "/olmayan.html");

    const QList<QSqlRecord> rows = logRows(*dm);
    QCOMPARE(rows.size(), 1);
    const QSqlRecord& r = rows.first();
    QCOMPARE(SqlValue::integer(r.value("KONUTURU")), 0);
    QCOMPARE(SqlValue::integer(r.value("KACGUNKALA")), -3);
    // MesajGittiKaydet writes MESAJTIPI as 1, the same type the plan rows carry.
    QCOMPARE(SqlValue::integer(r.value("MESAJTIPI")), 1);
    QCOMPARE(SqlValue::integer(r.value("DOSYAID")), 1001);
    QCOMPARE(SqlValue::text(r.value("KONU")), subject);
    QCOMPARE(SqlValue::text(r.value("MESAJ")), message);
    QCOMPARE(SqlValue::text(r.value("KIMEGITTI")), QStringLiteral("a@ornek.com,b@ornek.com"));
    QVERIFY(r.value("EKI").isNull());  // the report file named does not exist
    // The send time comes from the FixedClock, not the machine clock.
    QCOMPARE(SqlValue::dateTime(r.value("GONDERIMZAMANI")), recordTime);
}

void TestMessagePlan::longTextsAreCut() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    FixedClock clock(recordTime);
    MessagePlan plan(*dm, clock);

    QString subject;
    // A 300-character subject cycling through 29 letters, Turkish ones included, so cutting is
    // checked on characters rather than bytes.
    for (int i = 0; i < 300; ++i) subject += QChar(u"abcçdefgğhıijklmnoöprsştuüvyz"[i % 29]);
    QString message;
    for (int i = 0; i < 520; ++i) message += QChar(u'0' + i % 10);
    QStringList addresses;
    // Thirty 16-character addresses joined by 29 commas make 30 × 16 + 29 = 509 characters, well
    // past the 255 limit.
    for (int i = 0; i < 30; ++i)
        addresses << QStringLiteral("kisi%1@ornek.com").arg(i, 2, 10, QChar('0'));
    const QString sentTo = addresses.join(',');
    QVERIFY(sentTo.size() > 255);

    plan.MesajGittiKaydet(7, 0, 7, sentTo, subject, message, QString());

    const QSqlRecord r = logRows(*dm).first();
    // Subject and recipients are cut to their first 255 characters and the message to its first
    // 500.
    QCOMPARE(SqlValue::text(r.value("KONU")), subject.left(255));
    QCOMPARE(SqlValue::text(r.value("MESAJ")), message.left(500));
    QCOMPARE(SqlValue::text(r.value("KIMEGITTI")), sentTo.left(255));
}

void TestMessagePlan::attachmentFileContent() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    FixedClock clock(recordTime);
    MessagePlan plan(*dm, clock);

    // A report in Windows-1254 with every Turkish letter, line breaks of both kinds, and every
    // other byte value a text file may hold.
    QStringEncoder encoder("windows-1254");
    QByteArray content = encoder.encode(
        QStringLiteral("<html><head><meta charset=\"windows-1254\"></head>\r\n<body>ĞÜŞİÖÇ ğüşıöç "
                       "Büyük Sıfır Kalan: 1.234,56 €\n</body></html>\r\n"));
    QVERIFY(!encoder.hasError());
    // The raw bytes 1 to 255 go after the encoded page, byte 0 left out.
    for (int b = 1; b < 256; ++b) content.append(char(b));
    const QString file = tdb.folder() + QStringLiteral("/34100EX000123.html");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
    }

    // One row with the report file and one with no path, so the first row must carry the file and
    // the second must not.
    plan.MesajGittiKaydet(9, 0, 0, "a@ornek.com", "Konu", "Mesaj", file);
    plan.MesajGittiKaydet(9, 0, 1, "a@ornek.com", "Konu", "Mesaj", QString());

    const QList<QSqlRecord> rows = logRows(*dm);
    QCOMPARE(rows.size(), 2);
    const QVariant attachment = rows[0].value("EKI");
    QVERIFY(!attachment.isNull());
    QStringEncoder back("windows-1254");
    // The column holds the file read as Windows-1254 text; encoding it back must give the exact
    // bytes written, line breaks and high bytes included.
    QCOMPARE(QByteArray(back.encode(attachment.toString())), content);
    QVERIFY(rows[1].value("EKI").isNull());  // no file named at all
}

QTEST_GUILESS_MAIN(TestMessagePlan)
#include "test_message_plan.moc"
