// The attempts records on both servers, written from two data modules on one database as two
// workstations would: counts raised in place, the held mark turned on by exactly one attempt,
// releases from outside the check, and records of vanished queue rows removed in one go.
#include <QSqlRecord>
#include <QTest>
#include <algorithm>

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "rules/QueueAttempts.h"
#include "support/TestDatabase.h"

namespace {

qint64 kuyruga(const TDM1& dm, const QString& subject) {
    return SqlValue::integer(
        dm.insert(QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONU) VALUES (0, "
                                 "'a@ornek.com.tr', ?)"),
                  {subject}));
}

// DENEMESAYISI/KALICIHATASAYISI/BEKLETILIYOR, or "-" when the row has no record.
QString record(const TDM1& dm, qint64 id) {
    const auto r = dm.readAll(
        QStringLiteral("SELECT DENEMESAYISI, KALICIHATASAYISI, BEKLETILIYOR, ILKDENEME, SONDENEME "
                       "FROM EPOSTADENEME WHERE EPOSTAQUEID = ?"),
        {id});
    if (r.isEmpty()) return QStringLiteral("-");
    return QStringLiteral("%1/%2/%3")
        .arg(SqlValue::integer(r.first().value(0)))
        .arg(SqlValue::integer(r.first().value(1)))
        .arg(SqlValue::boolean(r.first().value(2)) ? 1 : 0);
}

}  // namespace

class TestQueueAttempts : public QObject {
    Q_OBJECT

private slots:
    void twoInstancesOnOneRow_data() { addDatabaseRows(); }
    void twoInstancesOnOneRow();
};

void TestQueueAttempts::twoInstancesOnOneRow() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto a = tdb.open();
    QVERIFY(a);
    auto b = tdb.connectOnly();
    QVERIFY(b);
    const QueueAttempts ilk(*a), ikinci(*b);
    const qint64 id = kuyruga(*a, QStringLiteral("Umutsuz"));
    const qint64 diger = kuyruga(*a, QStringLiteral("Geçici"));
    const QDateTime t0(QDate(2024, 3, 5), QTime(9, 0));

    // The first record on one instance, the next attempts on the other and back.
    QVERIFY(!ilk.recordFailure(id, t0, QStringLiteral("alici-kalici"), true,
                                 QStringLiteral("550 Parola=Gizli1 yok"), QStringLiteral("Gizli1"),
                                 3));
    QCOMPARE(record(*a, id), QStringLiteral("1/1/0"));
    QVERIFY(!ikinci.recordFailure(id, t0.addSecs(60), QStringLiteral("alici-kalici"), true,
                                    QStringLiteral("550"), QString(), 3));
    QCOMPARE(record(*b, id), QStringLiteral("2/2/0"));
    // The third refusal makes it held, once; a further one on the other instance does not
    // announce it again.
    QVERIFY(ilk.recordFailure(id, t0.addSecs(120), QStringLiteral("alici-kalici"), true,
                                QStringLiteral("550"), QString(), 3));
    QVERIFY(!ikinci.recordFailure(id, t0.addSecs(180), QStringLiteral("alici-kalici"), true,
                                    QStringLiteral("550"), QString(), 3));
    QCOMPARE(record(*a, id), QStringLiteral("4/4/1"));
    QCOMPARE(ilk.heldRows(), QSet<qint64>{id});
    const auto zamanlar =
        a->readAll(QStringLiteral("SELECT ILKDENEME, SONDENEME, SONHATA FROM EPOSTADENEME WHERE "
                                  "EPOSTAQUEID = ?"),
                   {id});
    QCOMPARE(SqlValue::dateTime(zamanlar.first().value(0)), t0);
    QCOMPARE(SqlValue::dateTime(zamanlar.first().value(1)), t0.addSecs(180));

    // The password, should a server quote it, is never stored: neither written out nor in the
    // base64 form AUTH LOGIN sent it in.
    ilk.recordFailure(diger, t0, QStringLiteral("alici-gecici"), false,
                        QStringLiteral("450 Gizli1 R2l6bGkx"), QStringLiteral("Gizli1"), 3);
    const QString sonHata = SqlValue::text(
        a->readAll(QStringLiteral("SELECT SONHATA FROM EPOSTADENEME WHERE EPOSTAQUEID = ?"),
                   {diger})
            .first()
            .value(0));
    QCOMPARE(sonHata, QStringLiteral("450 ******** ********"));
    // A temporary failure sets the run of refusals back.
    ikinci.recordFailure(diger, t0, QStringLiteral("alici-kalici"), true, QStringLiteral("550"),
                           QString(), 3);
    ikinci.recordFailure(diger, t0, QStringLiteral("baglanti"), false, QStringLiteral("x"),
                           QString(), 3);
    QCOMPARE(record(*a, diger), QStringLiteral("3/0/0"));

    // Released from outside the check: the record is gone and counting starts afresh.
    QCOMPARE(ikinci.release(id), 1);
    QCOMPARE(record(*a, id), QStringLiteral("-"));
    QVERIFY(ilk.heldRows().isEmpty());
    QVERIFY(!ilk.recordFailure(id, t0, QStringLiteral("alici-kalici"), true,
                                 QStringLiteral("550"), QString(), 3));
    QCOMPARE(record(*a, id), QStringLiteral("1/1/0"));

    // A queue row deleted by its own program takes its record with it at the next drain; the
    // others stay. A release that names it learns from either instance that it is gone.
    QVERIFY(ikinci.isQueued(diger));
    a->exec(QStringLiteral("DELETE FROM EPOSTAQUE WHERE EPOSTAQUEID = ?"), {diger});
    QVERIFY(!ikinci.isQueued(diger));
    QVERIFY(!ilk.isQueued(diger));
    QVERIFY(ikinci.isQueued(id));
    QVERIFY(!ikinci.isQueued(std::max(id, diger) + 1000));
    ilk.removeOrphans();
    QCOMPARE(record(*a, diger), QStringLiteral("-"));
    QCOMPARE(record(*a, id), QStringLiteral("1/1/0"));
    QCOMPARE(ikinci.releaseAll(), 1);
    QCOMPARE(record(*a, id), QStringLiteral("-"));
}

QTEST_GUILESS_MAIN(TestQueueAttempts)
#include "test_queue_attempts.moc"
