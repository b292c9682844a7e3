// Rows read one at a time on SQLite come through SQLite's own interface instead of Qt's driver.
// What the callers see must not change: the same values as the driver gives, the database's own
// error text, kept statements that never outlive their connection, and no read lock kept after
// a read, however it ended.
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "data/DataModule.h"
#include "support/TestDatabase.h"

namespace {

// What Qt's driver reads for sql, as the data module's own statements are set up.
QList<QVariantList> readWithQt(const TDM1& dm, const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(dm.connection());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql)) return {};
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, dm.dialect().boundValue(binds.at(i)));
    if (!q.exec()) return {};
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i) row << q.value(i);
        rows << row;
    }
    return rows;
}

QList<QVariantList> forEachRow(const TDM1& dm, const QString& sql,
                                  const QVariantList& binds = {}) {
    QList<QVariantList> rows;
    dm.forEachRow(sql, binds, [&rows](const RowView& s) {
        const QSqlRecord record = s.record();
        QVariantList row;
        for (int i = 0; i < record.count(); ++i) {
            row << s.value(i);
            // The record carries the same value under the column's name.
            if (record.value(record.fieldName(i)) != s.value(i)) row << QStringLiteral("kayıt?");
        }
        rows << row;
        return true;
    });
    return rows;
}

QString typeName(const QVariant& v) {
    return QString::fromLatin1(v.metaType().name()) +
           (v.isNull() ? QStringLiteral(" null") : QString());
}

// One row per value, in a column of the given declared type.
void valueTable(const TDM1& dm, const QString& kind, const QString& value) {
    dm.exec(QStringLiteral("CREATE TABLE DEGERLER (ID INTEGER PRIMARY KEY, DEGER %1)").arg(kind));
    dm.exec(QStringLiteral("INSERT INTO DEGERLER (DEGER) VALUES (%1)").arg(value));
}

// Checkpoints the log from another connection without waiting for anyone: every frame is copied
// only when no reader still holds an older view of the database.
bool logFullyCopied(const TDM1& other) {
    const QList<QSqlRecord> r = other.readAll(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    return !r.isEmpty() && r.first().value(1).toLongLong() >= 0 &&
           r.first().value(1).toLongLong() == r.first().value(2).toLongLong();
}

}  // namespace

class TestDbSqliteRows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
#ifndef ZR_SQLITE_NATIVE
        QSKIP("Qt's SQLite driver here does not run on the system's SQLite library: every "
              "statement goes through Qt, and there is no second path to compare.");
#endif
    }

    void valuesAsQtReadsThem_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::newRow("integer") << "INTEGER"
                                 << "42";
        QTest::newRow("smallest integer") << "INTEGER"
                                          << "-9223372036854775808";
        QTest::newRow("real") << "REAL"
                              << "0.1";
        QTest::newRow("large real") << "REAL"
                                    << "-1.5e300";
        QTest::newRow("whole real") << "REAL"
                                    << "3.0";
        QTest::newRow("numeric money") << "NUMERIC"
                                       << "12.50";
        QTest::newRow("numeric whole") << "NUMERIC"
                                       << "'1250'";
        QTest::newRow("turkish text") << "TEXT"
                                      << "'Şükrü Öztürk ığüşöçİĞÜŞÖÇ'";
        QTest::newRow("text beyond 16 bits") << "TEXT"
                                             << "'gümrük 😀 beyan'";
        QTest::newRow("empty text") << "TEXT"
                                    << "''";
        QTest::newRow("null text") << "TEXT"
                                   << "NULL";
        QTest::newRow("null integer") << "INTEGER"
                                      << "NULL";
        QTest::newRow("null date") << "DATETIME"
                                   << "NULL";
        QTest::newRow("blob with zero byte") << "BLOB"
                                             << "x'00ff1000'";
        QTest::newRow("empty blob") << "BLOB"
                                    << "x''";
        QTest::newRow("date text") << "DATETIME"
                                   << "'2026-03-05 00:00:00'";
        QTest::newRow("date text with T and fraction") << "DATETIME"
                                                       << "'2026-03-05T14:30:00.250'";
        QTest::newRow("bit") << "BIT"
                             << "1";
        QTest::newRow("number as text") << "TEXT"
                                        << "7";
    }

    // A column of every storage class reads as the same value, of the same type, as through
    // Qt's driver, both by position and in the row's record.
    void valuesAsQtReadsThem() {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        TestDatabase tdb(TestDatabase::Kind::Sqlite);
        auto dm = tdb.open(false);
        QVERIFY(dm);
        valueTable(*dm, kind, value);
        const QString sql = QStringLiteral("SELECT ID, DEGER, DEGER || '' AS METIN FROM DEGERLER");
        const QList<QVariantList> qt = readWithQt(*dm, sql);
        QCOMPARE(qt.size(), 1);
        const quint64 once = dm->sqliteReadCount();
        const QList<QVariantList> ours = forEachRow(*dm, sql);
        QCOMPARE(dm->sqliteReadCount(), once + 1);  // read through SQLite itself
        QCOMPARE(ours.size(), 1);
        QCOMPARE(ours.first().size(), qt.first().size());
        for (int i = 0; i < qt.first().size(); ++i) {
            QCOMPARE(typeName(ours.first().at(i)), typeName(qt.first().at(i)));
            QCOMPARE(ours.first().at(i), qt.first().at(i));
        }
    }

    void boundValuesAsQtReadsThem_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("ours");  // read through SQLite itself
        QTest::newRow("int") << QVariant(7) << true;
        QTest::newRow("long long") << QVariant(Q_INT64_C(-9000000000)) << true;
        QTest::newRow("double") << QVariant(2.25) << true;
        QTest::newRow("bool") << QVariant(true) << true;
        QTest::newRow("text") << QVariant(QStringLiteral("İstanbul gümrüğü")) << true;
        QTest::newRow("bytes") << QVariant(QByteArray("\0\1x", 3)) << true;
        QTest::newRow("null") << QVariant(QMetaType::fromType<QString>()) << true;
        // The dialect turns dates into the stored text form; that text is bound as it is.
        QTest::newRow("date-time")
            << QVariant(QDateTime(QDate(2026, 2, 1), QTime(9, 5, 7))) << true;
        // A type the driver binds by its own rules goes through the driver.
        QTest::newRow("time") << QVariant(QTime(9, 5, 7)) << false;
    }

    // Values bound to a statement reach SQLite as Qt's driver binds them.
    void boundValuesAsQtReadsThem() {
        QFETCH(QVariant, value);
        QFETCH(bool, ours);
        TestDatabase tdb(TestDatabase::Kind::Sqlite);
        auto dm = tdb.open(false);
        QVERIFY(dm);
        const QString sql = QStringLiteral("SELECT ?, typeof(?)");
        const QList<QVariantList> qt = readWithQt(*dm, sql, {value, value});
        QCOMPARE(qt.size(), 1);
        const quint64 once = dm->sqliteReadCount();
        const QList<QVariantList> readBack = forEachRow(*dm, sql, {value, value});
        QCOMPARE(dm->sqliteReadCount(), once + (ours ? 1 : 0));
        QCOMPARE(readBack.size(), 1);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(typeName(readBack.first().at(i)), typeName(qt.first().at(i)));
            QCOMPARE(readBack.first().at(i), qt.first().at(i));
        }
    }

    void failingStatementThrows_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("reason");  // SQLite's own words where it has any
        QTest::newRow("unknown table") << "SELECT * FROM YOKTABLO"
                                       << "no such table: YOKTABLO";
        QTest::newRow("syntax") << "SELECT FROM WHERE"
                                << "syntax error";
        // Not only the first statement run and the rest dropped.
        QTest::newRow("two statements") << "SELECT ID FROM SAYILAR; DELETE FROM SAYILAR"
                                        << "birden çok SQL deyimi";
        // Fails only while the rows are stepped through, after one good row.
        QTest::newRow("error on the second row")
            << "SELECT abs(-9223372036854775807 - ID) FROM SAYILAR ORDER BY ID"
            << "integer overflow";
    }

    // A failing statement is a database error with SQLite's text; the connection goes on and
    // keeps no read lock from it.
    void failingStatementThrows() {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        TestDatabase tdb(TestDatabase::Kind::Sqlite);
        auto dm = tdb.open(false);
        QVERIFY(dm);
        dm->exec(QStringLiteral("CREATE TABLE SAYILAR (ID INTEGER PRIMARY KEY)"));
        dm->exec(QStringLiteral("INSERT INTO SAYILAR (ID) VALUES (0), (1), (2)"));
        for (int round = 0; round < 2; ++round) {  // a second time on the same connection
            int readBack = 0;
            try {
                dm->forEachRow(sql, {}, [&readBack](const RowView&) {
                    ++readBack;
                    return true;
                });
                QFAIL("no error");
            } catch (const DatabaseError& e) {
                QCOMPARE(e.kind(), AppError::Kind::Database);
                QVERIFY2(e.text().startsWith(QStringLiteral("Veritabanı hatası: ")),
                         qPrintable(e.text()));
                QVERIFY2(e.text().contains(reason), qPrintable(e.text()));
            }
            QVERIFY(readBack <= 1);
        }
        TDM1 other;
        QVERIFY(other.connectTo(tdb.config()));
        other.exec(QStringLiteral("INSERT INTO SAYILAR (ID) VALUES (3)"));
        QVERIFY(logFullyCopied(other));
        QCOMPARE(forEachRow(*dm, QStringLiteral("SELECT COUNT(*) FROM SAYILAR")),
                 QList<QVariantList>{{QVariant(qlonglong(4))}});
    }

    void readLockAfterRead_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("done");  // the read is over when the writer checkpoints
        QTest::newRow("while the rows are read") << "okurken" << false;
        QTest::newRow("ended early") << "erken" << true;
        QTest::newRow("read to the end") << "sonuna" << true;
        QTest::newRow("reader threw") << "hata" << true;
    }

    // Another connection (another workstation's program, the service) writes and checkpoints
    // the log: while a read runs it holds the rows it has seen, and however it ended it holds
    // nothing afterwards, though its compiled statement is kept for the next call.
    void readLockAfterRead() {
        QFETCH(QString, how);
        QFETCH(bool, done);
        TestDatabase tdb(TestDatabase::Kind::Sqlite);
        auto dm = tdb.open(false);
        QVERIFY(dm);
        dm->exec(QStringLiteral("CREATE TABLE SAYILAR (ID INTEGER PRIMARY KEY)"));
        dm->exec(QStringLiteral("INSERT INTO SAYILAR (ID) VALUES (1), (2), (3)"));
        TDM1 other;
        QVERIFY(other.connectTo(tdb.config()));
        const QString sql = QStringLiteral("SELECT ID FROM SAYILAR ORDER BY ID");

        int readBack = 0;
        bool copiedWhileReading = true;
        try {
            dm->forEachRow(sql, {}, [&](const RowView&) {
                ++readBack;
                if (how == QLatin1String("okurken") && readBack == 1) {
                    other.exec(QStringLiteral("INSERT INTO SAYILAR (ID) VALUES (10)"));
                    copiedWhileReading = logFullyCopied(other);
                }
                if (how == QLatin1String("hata")) throw DatabaseError(QStringLiteral("okuyucu"));
                return how != QLatin1String("erken");
            });
        } catch (const DatabaseError& e) {
            QCOMPARE(e.text(), QStringLiteral("okuyucu"));
        }
        QCOMPARE(readBack,
                 how == QLatin1String("sonuna") || how == QLatin1String("okurken") ? 3 : 1);
        if (!done) {
            QVERIFY(!copiedWhileReading);
            return;
        }
        other.exec(QStringLiteral("INSERT INTO SAYILAR (ID) VALUES (10)"));
        QVERIFY(logFullyCopied(other));
        // The kept statement runs again and sees the other connection's row.
        const quint64 once = dm->sqliteReadCount();
        QCOMPARE(forEachRow(*dm, sql).size(), 4);
        QCOMPARE(dm->sqliteReadCount(), once + 1);
    }

    // A connection made again starts without the old one's compiled statements: they are
    // finalized before it closes, so the old connection really closes and nothing is read
    // through it. The log file goes with the last connection to the database.
    void reconnectDropsKeptStatements() {
        TestDatabase tdb(TestDatabase::Kind::Sqlite);
        const QString log = tdb.config().path + QStringLiteral("-wal");
        {
            auto dm = tdb.open(false);
            QVERIFY(dm);
            dm->exec(QStringLiteral("CREATE TABLE SAYILAR (ID INTEGER PRIMARY KEY)"));
            dm->exec(QStringLiteral("INSERT INTO SAYILAR (ID) VALUES (1), (2)"));
            const QString sql = QStringLiteral("SELECT ID FROM SAYILAR ORDER BY ID");
            QCOMPARE(forEachRow(*dm, sql).size(), 2);
            QVERIFY(dm->open());
            // Another connection, then the one made again, sees the new row.
            TDM1 other;
            QVERIFY(other.connectTo(tdb.config()));
            other.exec(QStringLiteral("INSERT INTO SAYILAR (ID) VALUES (3)"));
            other.DataModuleDestroy();
            const quint64 once = dm->sqliteReadCount();
            QCOMPARE(forEachRow(*dm, sql).size(), 3);
            QCOMPARE(dm->sqliteReadCount(), once + 1);
            QVERIFY(QFile::exists(log));
        }
        QVERIFY2(!QFile::exists(log), "a connection to the database was left open");
    }
};

QTEST_GUILESS_MAIN(TestDbSqliteRows)
#include "test_db_sqlite_rows.moc"
