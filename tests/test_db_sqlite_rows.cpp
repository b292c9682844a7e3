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
QList<QVariantList> qtIleOku(const TDM1& dm, const QString& sql, const QVariantList& binds = {}) {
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

QString turAdi(const QVariant& v) {
    return QString::fromLatin1(v.metaType().name()) +
           (v.isNull() ? QStringLiteral(" null") : QString());
}

// One row per value, in a column of the given declared type.
void degerTablosu(const TDM1& dm, const QString& kind, const QString& value) {
    dm.exec(QStringLiteral("CREATE TABLE DEGERLER (ID INTEGER PRIMARY KEY, DEGER %1)").arg(kind));
    dm.exec(QStringLiteral("INSERT INTO DEGERLER (DEGER) VALUES (%1)").arg(value));
}

// Checkpoints the log from another connection without waiting for anyone: every frame is copied
// only when no reader still holds an older view of the database.
bool logTamamenAktarildi(const TDM1& baska) {
    const QList<QSqlRecord> r = baska.readAll(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    return !r.isEmpty() && r.first().value(1).toLongLong() >= 0 &&
           r.first().value(1).toLongLong() == r.first().value(2).toLongLong();
}

}  // namespace

class TestDbSqliteRows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
#ifndef ZR_SQLITE_YEREL
        QSKIP("Qt's SQLite driver here does not run on the system's SQLite library: every "
              "statement goes through Qt, and there is no second path to compare.");
#endif
    }

    void valuesAsQtReadsThem_data() {
        QTest::addColumn<QString>("tur");
        QTest::addColumn<QString>("deger");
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
        degerTablosu(*dm, kind, value);
        const QString sql = QStringLiteral("SELECT ID, DEGER, DEGER || '' AS METIN FROM DEGERLER");
        const QList<QVariantList> qt = qtIleOku(*dm, sql);
        QCOMPARE(qt.size(), 1);
        const quint64 once = dm->sqliteReadCount();
        const QList<QVariantList> yerel = forEachRow(*dm, sql);
        QCOMPARE(dm->sqliteReadCount(), once + 1);  // read through SQLite itself
        QCOMPARE(yerel.size(), 1);
        QCOMPARE(yerel.first().size(), qt.first().size());
        for (int i = 0; i < qt.first().size(); ++i) {
            QCOMPARE(turAdi(yerel.first().at(i)), turAdi(qt.first().at(i)));
            QCOMPARE(yerel.first().at(i), qt.first().at(i));
        }
    }

    void boundValuesAsQtReadsThem_data() {
        QTest::addColumn<QVariant>("deger");
        QTest::addColumn<bool>("yerel");  // read through SQLite itself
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
        QFETCH(bool, yerel);
        TestDatabase tdb(TestDatabase::Kind::Sqlite);
        auto dm = tdb.open(false);
        QVERIFY(dm);
        const QString sql = QStringLiteral("SELECT ?, typeof(?)");
        const QList<QVariantList> qt = qtIleOku(*dm, sql, {value, value});
        QCOMPARE(qt.size(), 1);
        const quint64 once = dm->sqliteReadCount();
        const QList<QVariantList> okunan = forEachRow(*dm, sql, {value, value});
        QCOMPARE(dm->sqliteReadCount(), once + (yerel ? 1 : 0));
        QCOMPARE(okunan.size(), 1);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(turAdi(okunan.first().at(i)), turAdi(qt.first().at(i)));
            QCOMPARE(okunan.first().at(i), qt.first().at(i));
        }
    }

    void failingStatementThrows_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("neden");  // SQLite's own words where it has any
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
        QFETCH(QString, neden);
        TestDatabase tdb(TestDatabase::Kind::Sqlite);
        auto dm = tdb.open(false);
        QVERIFY(dm);
        dm->exec(QStringLiteral("CREATE TABLE SAYILAR (ID INTEGER PRIMARY KEY)"));
        dm->exec(QStringLiteral("INSERT INTO SAYILAR (ID) VALUES (0), (1), (2)"));
        for (int tekrar = 0; tekrar < 2; ++tekrar) {  // a second time on the same connection
            int okunan = 0;
            try {
                dm->forEachRow(sql, {}, [&okunan](const RowView&) {
                    ++okunan;
                    return true;
                });
                QFAIL("no error");
            } catch (const DatabaseError& e) {
                QCOMPARE(e.kind(), AppError::Kind::Database);
                QVERIFY2(e.text().startsWith(QStringLiteral("Veritabanı hatası: ")),
                         qPrintable(e.text()));
                QVERIFY2(e.text().contains(neden), qPrintable(e.text()));
            }
            QVERIFY(okunan <= 1);
        }
        TDM1 baska;
        QVERIFY(baska.connectTo(tdb.config()));
        baska.exec(QStringLiteral("INSERT INTO SAYILAR (ID) VALUES (3)"));
        QVERIFY(logTamamenAktarildi(baska));
        QCOMPARE(forEachRow(*dm, QStringLiteral("SELECT COUNT(*) FROM SAYILAR")),
                 QList<QVariantList>{{QVariant(qlonglong(4))}});
    }

    void readLockAfterRead_data() {
        QTest::addColumn<QString>("nasil");
        QTest::addColumn<bool>("bitti");  // the read is over when the writer checkpoints
        QTest::newRow("while the rows are read") << "okurken" << false;
        QTest::newRow("ended early") << "erken" << true;
        QTest::newRow("read to the end") << "sonuna" << true;
        QTest::newRow("reader threw") << "hata" << true;
    }

    // Another connection (another workstation's program, the service) writes and checkpoints
    // the log: while a read runs it holds the rows it has seen, and however it ended it holds
    // nothing afterwards, though its compiled statement is kept for the next call.
    void readLockAfterRead() {
        QFETCH(QString, nasil);
        QFETCH(bool, bitti);
        TestDatabase tdb(TestDatabase::Kind::Sqlite);
        auto dm = tdb.open(false);
        QVERIFY(dm);
        dm->exec(QStringLiteral("CREATE TABLE SAYILAR (ID INTEGER PRIMARY KEY)"));
        dm->exec(QStringLiteral("INSERT INTO SAYILAR (ID) VALUES (1), (2), (3)"));
        TDM1 baska;
        QVERIFY(baska.connectTo(tdb.config()));
        const QString sql = QStringLiteral("SELECT ID FROM SAYILAR ORDER BY ID");

        int okunan = 0;
        bool okurkenAktarildi = true;
        try {
            dm->forEachRow(sql, {}, [&](const RowView&) {
                ++okunan;
                if (nasil == QLatin1String("okurken") && okunan == 1) {
                    baska.exec(QStringLiteral("INSERT INTO SAYILAR (ID) VALUES (10)"));
                    okurkenAktarildi = logTamamenAktarildi(baska);
                }
                if (nasil == QLatin1String("hata")) throw DatabaseError(QStringLiteral("okuyucu"));
                return nasil != QLatin1String("erken");
            });
        } catch (const DatabaseError& e) {
            QCOMPARE(e.text(), QStringLiteral("okuyucu"));
        }
        QCOMPARE(okunan,
                 nasil == QLatin1String("sonuna") || nasil == QLatin1String("okurken") ? 3 : 1);
        if (!bitti) {
            QVERIFY(!okurkenAktarildi);
            return;
        }
        baska.exec(QStringLiteral("INSERT INTO SAYILAR (ID) VALUES (10)"));
        QVERIFY(logTamamenAktarildi(baska));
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
            TDM1 baska;
            QVERIFY(baska.connectTo(tdb.config()));
            baska.exec(QStringLiteral("INSERT INTO SAYILAR (ID) VALUES (3)"));
            baska.DataModuleDestroy();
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
