// The session a connection starts with: the hourly window compares the log's local times with
// the server's present time, so the session must run in the workstation's time zone whatever
// zone the server itself keeps.
#include <QDateTime>
#include <QSqlRecord>
#include <QTest>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>

#include "data/DataModule.h"
#include "data/PostgresDialect.h"
#include "data/SqlValue.h"
#include "support/TestDatabase.h"

namespace {
// Far from any zone a test server keeps, and not a whole number of hours from UTC.
const char* const kIstasyonDilimi = "Asia/Kathmandu";
}  // namespace

class TestDbSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QString::fromLatin1(QTimeZone::systemTimeZoneId()),
                 QString::fromLatin1(kIstasyonDilimi));
    }

    void hourlyWindowInWorkstationTime_data() { addDatabaseRows(); }

    // Log rows half an hour and an hour and a half old by the workstation's clock: only the
    // first is in the last hour.
    void hourlyWindowInWorkstationTime() {
        QFETCH(QString, db);
        const auto kind = TestDatabase::kindFromName(db);
        ZR_REQUIRE_DB(kind);
        TestDatabase tdb(kind);
        auto dm = tdb.open();
        QVERIFY(dm);
        const QDateTime now = QDateTime::currentDateTime();
        const QString insert = QStringLiteral(
            "INSERT INTO GIDENMESAJLOG (KONUTURU, KACGUNKALA, MESAJTIPI, DOSYAID, KIMEGITTI, "
            "GONDERIMZAMANI) VALUES (0, 0, 1, 1, ?, ?)");
        dm->exec(insert, {QStringLiteral("yarim@ornek.com"), now.addSecs(-30 * 60)});
        dm->exec(insert, {QStringLiteral("bucuk@ornek.com"), now.addSecs(-90 * 60)});
        dm->exec(insert, {QStringLiteral("on@ornek.com"), now.addSecs(-10 * 3600)});
        const QList<QSqlRecord> rows = dm->readAll(dm->dialect().lastHourQuery());
        QStringList who;
        for (const QSqlRecord& r : rows) who << SqlValue::text(r.value(1));
        QCOMPARE(who, QStringList{QStringLiteral("yarim@ornek.com")});
    }

    void postgresSessionZone() {
        ZR_REQUIRE_DB(TestDatabase::Kind::Postgres);
        TestDatabase tdb(TestDatabase::Kind::Postgres);
        auto dm = tdb.connectOnly();
        QVERIFY(dm);
        const QList<QSqlRecord> r =
            dm->readAll(QStringLiteral("SELECT current_setting('TimeZone')"));
        QCOMPARE(SqlValue::text(r.first().value(0)), QString::fromLatin1(kIstasyonDilimi));
    }

    void zoneStatement_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("difference");
        QTest::addColumn<QString>("statement");
        QTest::newRow("zone name")
            << QByteArray("Europe/Istanbul") << 3 * 3600 << "SET TIME ZONE 'Europe/Istanbul'";
        QTest::newRow("three parts") << QByteArray("America/Argentina/Buenos_Aires") << -3 * 3600
                                     << "SET TIME ZONE 'America/Argentina/Buenos_Aires'";
        QTest::newRow("UTC") << QByteArray("UTC") << 0 << "SET TIME ZONE 'UTC'";
        QTest::newRow("quote in the name is no name")
            << QByteArray("X'; DROP TABLE ADRES; --") << 5 * 3600 + 45 * 60
            << "SET TIME ZONE INTERVAL '+05:45' HOUR TO MINUTE";
        QTest::newRow("west of UTC without a name")
            << QByteArray() << -(9 * 3600 + 30 * 60)
            << "SET TIME ZONE INTERVAL '-09:30' HOUR TO MINUTE";
    }

    void zoneStatement() {
        QFETCH(QByteArray, name);
        QFETCH(int, difference);
        QFETCH(QString, statement);
        QCOMPARE(PostgresDialect::timeZoneStatement(name, difference), statement);
    }

    // A zone given by offset is understood by the server as the offset it was built from.
    void offsetStatementOnServer() {
        ZR_REQUIRE_DB(TestDatabase::Kind::Postgres);
        TestDatabase tdb(TestDatabase::Kind::Postgres);
        auto dm = tdb.connectOnly();
        QVERIFY(dm);
        dm->exec(PostgresDialect::timeZoneStatement(QByteArray(), -(9 * 3600 + 30 * 60)));
        const QList<QSqlRecord> r = dm->readAll(QStringLiteral(
            "SELECT EXTRACT(EPOCH FROM (LOCALTIMESTAMP - (now() AT TIME ZONE 'UTC')))::int"));
        QCOMPARE(int(SqlValue::integer(r.first().value(0))), -(9 * 3600 + 30 * 60));
    }
};

int main(int argc, char** argv) {
    // Before Qt or the C library look at the zone for the first time.
    qputenv("TZ", kIstasyonDilimi);
    tzset();
    QCoreApplication app(argc, argv);
    TestDbSession t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_db_session.moc"
