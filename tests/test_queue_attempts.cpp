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

qint64 enqueue(const TDM1& dm, const QString& subject) {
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
    const QueueAttempts first(*a), second(*b);
    const qint64 id = enqueue(*a, QStringLiteral("Umutsuz"));
    const qint64 other = enqueue(*a, QStringLiteral("Geçici"));
    const QDateTime t0(QDate(2024, 3, 5), QTime(9, 0));

    // The first record on one instance, the next attempts on the other and back.
    QVERIFY(!first.recordFailure(id, t0, QStringLiteral("alici-kalici"), true,
                                 QStringLiteral("550 Parola=Gizli1 yok"), QStringLiteral("Gizli1"),
                                 3));
    QCOMPARE(record(*a, id), QStringLiteral("1/1/0"));
    QVERIFY(!second.recordFailure(id, t0.addSecs(60), QStringLiteral("alici-kalici"), true,
                                    QStringLiteral("550"), QString(), 3));
    QCOMPARE(record(*b, id), QStringLiteral("2/2/0"));
    // The third refusal makes it held, once; a further one on the other instance does not
    // announce it again.
    QVERIFY(first.recordFailure(id, t0.addSecs(120), QStringLiteral("alici-kalici"), true,
                                QStringLiteral("550"), QString(), 3));
    QVERIFY(!second.recordFailure(id, t0.addSecs(180), QStringLiteral("alici-kalici"), true,
                                    QStringLiteral("550"), QString(), 3));
    QCOMPARE(record(*a, id), QStringLiteral("4/4/1"));
    QCOMPARE(first.heldRows(), QSet<qint64>{id});
    const auto times =
        a->readAll(QStringLiteral("SELECT ILKDENEME, SONDENEME, SONHATA FROM EPOSTADENEME WHERE "
                                  "EPOSTAQUEID = ?"),
                   {id});
    QCOMPARE(SqlValue::dateTime(times.first().value(0)), t0);
    QCOMPARE(SqlValue::dateTime(times.first().value(1)), t0.addSecs(180));

    // The password, should a server quote it, is never stored: neither written out nor in the
    // base64 form AUTH LOGIN sent it in.
    first.recordFailure(other, t0, QStringLiteral("alici-gecici"), false,
                        QStringLiteral("450 Gizli1 R2l6bGkx"), QStringLiteral("Gizli1"), 3);
    const QString lastError = SqlValue::text(
        a->readAll(QStringLiteral("SELECT SONHATA FROM EPOSTADENEME WHERE EPOSTAQUEID = ?"),
                   {other})
            .first()
            .value(0));
    QCOMPARE(lastError, QStringLiteral("450 ******** ********"));
    // A temporary failure sets the run of refusals back.
    second.recordFailure(other, t0, QStringLiteral("alici-kalici"), true, QStringLiteral("550"),
                           QString(), 3);
    second.recordFailure(other, t0, QStringLiteral("baglanti"), false, QStringLiteral("x"),
                           QString(), 3);
    QCOMPARE(record(*a, other), QStringLiteral("3/0/0"));

    // Released from outside the check: the record is gone and counting starts afresh.
    QCOMPARE(second.release(id), 1);
    QCOMPARE(record(*a, id), QStringLiteral("-"));
    QVERIFY(first.heldRows().isEmpty());
    QVERIFY(!first.recordFailure(id, t0, QStringLiteral("alici-kalici"), true,
                                 QStringLiteral("550"), QString(), 3));
    QCOMPARE(record(*a, id), QStringLiteral("1/1/0"));

    // A queue row deleted by its own program takes its record with it at the next drain; the
    // others stay. A release that names it learns from either instance that it is gone.
    QVERIFY(second.isQueued(other));
    a->exec(QStringLiteral("DELETE FROM EPOSTAQUE WHERE EPOSTAQUEID = ?"), {other});
    QVERIFY(!second.isQueued(other));
    QVERIFY(!first.isQueued(other));
    QVERIFY(second.isQueued(id));
    QVERIFY(!second.isQueued(std::max(id, other) + 1000));
    first.removeOrphans();
    QCOMPARE(record(*a, other), QStringLiteral("-"));
    QCOMPARE(record(*a, id), QStringLiteral("1/1/0"));
    QCOMPARE(second.releaseAll(), 1);
    QCOMPARE(record(*a, id), QStringLiteral("-"));
}

QTEST_GUILESS_MAIN(TestQueueAttempts)
#include "test_queue_attempts.moc"
