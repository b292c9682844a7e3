// The start-up upgrade of the customs database: columns added once with their defaults, the
// build number, the program's own tables, and the exact T-SQL the production server gets.
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include "data/DataModule.h"
#include "data/MsSqlDialect.h"
#include "data/OwnTables.h"
#include "data/PostgresDialect.h"
#include "data/SchemaUpgrade.h"
#include "data/SqlValue.h"
#include "data/StatementCollector.h"
#include "demo/StandInSchema.h"
#include "os/FileLock.h"
#include "support/TestDatabase.h"

namespace {

// "NAME type" for every column of a table, in order, as the server's catalog describes it.
QStringList columns(const TDM1& dm, const QString& table) {
    QStringList out;
    if (dm.dialect().kind() == SqlDialect::Kind::Sqlite) {
        for (const QSqlRecord& r : dm.readAll(
                 QStringLiteral("SELECT name, type FROM pragma_table_info('%1')").arg(table)))
            out << r.value(0).toString().toUpper() + QLatin1Char(' ') +
                       r.value(1).toString().toLower();
    } else {
        // PostgreSQL stores unquoted names in lower case, so the table is matched with lower('%1')
        // and only in the current schema.
        for (const QSqlRecord& r :
             dm.readAll(QStringLiteral(
                            "SELECT column_name, data_type, character_maximum_length, "
                            "numeric_precision, numeric_scale FROM information_schema.columns "
                            "WHERE table_schema = current_schema() AND table_name = lower('%1') "
                            "ORDER BY ordinal_position")
                            .arg(table))) {
            // data_type is a bare type name such as "character varying"; a character length turns
            // it into "character varying(80)".
            QString t = r.value(1).toString();
            if (!r.value(2).isNull()) t += QStringLiteral("(%1)").arg(r.value(2).toInt());
            // Numeric columns get precision and scale, for example "numeric(18,2)"; other types
            // without a length stay bare.
            if (t == QLatin1String("numeric"))
                t += QStringLiteral("(%1,%2)").arg(r.value(3).toInt()).arg(r.value(4).toInt());
            out << r.value(0).toString().toUpper() + QLatin1Char(' ') + t;
        }
    }
    return out;
}

QStringList columnNames(const TDM1& dm, const QString& table) {
    QStringList out;
    // The column name is the text before the first space of each "NAME type" entry.
    for (const QString& k : columns(dm, table)) out << k.section(QLatin1Char(' '), 0, 0);
    return out;
}

bool hasColumn(const TDM1& dm, const QString& table, const QString& column) {
    return columnNames(dm, table).contains(column);
}

bool tableExists(const TDM1& dm, const QString& table) {
    // The dialect's own existence query is used, and any returned row counts as "exists".
    return !dm.readAll(dm.dialect().tableExistsQuery(table)).isEmpty();
}

// Declared width of a text column.
int width(const TDM1& dm, const QString& table, const QString& column) {
    // Takes the first parenthesised run of digits: "EPOSTA varchar(80)" gives 80, "numeric(18,2)"
    // does not match and gives 0, and an absent column gives -1.
    static const QRegularExpression count(QStringLiteral("\\((\\d+)\\)"));
    for (const QString& k : columns(dm, table))
        if (k.section(QLatin1Char(' '), 0, 0) == column) return count.match(k).captured(1).toInt();
    return -1;
}

// Seventeen tables: the snapshot walks them all, and FakeCatalog recognises questions about
// exactly these names.
const QStringList kTumTablolar{QStringLiteral("ADRES"),         QStringLiteral("KULLANICI"),
                               QStringLiteral("DOSYALAR"),      QStringLiteral("KALEMLER"),
                               QStringLiteral("GECICI"),        QStringLiteral("SABITLER"),
                               QStringLiteral("GUMRUKLER"),     QStringLiteral("ULKELER"),
                               QStringLiteral("OLCUBIRIMLERI"), QStringLiteral("EPOSTAQUE"),
                               QStringLiteral("MESAJPLAN"),     QStringLiteral("GIDENMESAJLOG"),
                               QStringLiteral("MESAJAYAR"),     QStringLiteral("GECICIALTERNATIF"),
                               QStringLiteral("EPOSTADENEME"),  QStringLiteral("KONTROLDURUMU"),
                               QStringLiteral("VERITABANIKIMLIK")};

// Everything the upgrade could change: every table's columns and every row's values.
QStringList schemaSnapshot(const TDM1& dm) {
    // One header line per table followed by its rows indented by two spaces; tests filter on that
    // indent to compare row values alone.
    QStringList out;
    for (const QString& t : kTumTablolar) {
        out << t + QStringLiteral(": ") + columns(dm, t).join(QStringLiteral(", "));
        // ORDER BY 1 keeps the row order stable, so two snapshots of unchanged data compare equal.
        for (const QSqlRecord& r :
             dm.readAll(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(t))) {
            QStringList values;
            for (int i = 0; i < r.count(); ++i)
                values << (r.isNull(i) ? QStringLiteral("<null>") : r.value(i).toString());
            out << QStringLiteral("  ") + values.join(QStringLiteral(" | "));
        }
    }
    return out;
}

// Counts every UPDATE on a table, so a test can tell "left alone" from "written again".
void countUpdates(const TDM1& dm, const QString& table) {
    // Created without an existence check, so this helper can run only once per database.
    dm.exec(QStringLiteral("CREATE TABLE GUNCELLEME (TABLO varchar(30))"));
    // SQLite triggers fire once per row, so each updated row adds one GUNCELLEME record.
    if (dm.dialect().kind() == SqlDialect::Kind::Sqlite) {
        dm.exec(QStringLiteral("CREATE TRIGGER SAY_%1 AFTER UPDATE ON %1 BEGIN INSERT INTO "
                               "GUNCELLEME VALUES ('%1'); END")
                    .arg(table));
    } else {
        // PostgreSQL needs a trigger function; its RETURN NULL is ignored for an AFTER trigger.
        dm.exec(QStringLiteral("CREATE FUNCTION say_%1() RETURNS trigger AS $$ BEGIN INSERT INTO "
                               "GUNCELLEME VALUES ('%1'); RETURN NULL; END $$ LANGUAGE plpgsql")
                    .arg(table));
        // FOR EACH ROW makes the count a count of updated rows, matching the SQLite trigger.
        dm.exec(QStringLiteral("CREATE TRIGGER SAY_%1 AFTER UPDATE ON %1 FOR EACH ROW EXECUTE "
                               "FUNCTION say_%1()")
                    .arg(table));
    }
}

// A SQL Server database as its catalog answers the upgrade's questions: which tables exist
// (with their object ids), the version row, the password columns' widths. Tables created and
// columns widened by the statements it is sent are there for the next question. Any question it
// cannot answer is kept, so that the test sees a statement nobody described.
class FakeCatalog {
public:
    // Each starting table gets an object id before the first statement arrives.
    FakeCatalog(const QStringList& tables, const QVariant& version, int passwordWidth)
        : version_(version), passwordWidth_(passwordWidth) {
        for (const QString& t : tables) addTable(t);
    }

    // Answers each statement the collector receives; CREATE TABLE and widening are handled first
    // so that later questions see their effect.
    StatementCollector::Answer operator()(const QString& sql, const QVariantList&) {
        const MsSqlDialect d;
        StatementCollector::Answer y;
        // Captures the name of any table being created.
        static const QRegularExpression build(QStringLiteral("^CREATE TABLE (\\w+) \\("));
        // Only widening of MESAJAYAR varchar columns is tracked, together with the new width.
        static const QRegularExpression widen(
            QStringLiteral("^ALTER TABLE MESAJAYAR ALTER COLUMN \\w+ varchar\\((\\d+)\\)"));
        if (const auto m = build.match(sql); m.hasMatch()) {
            addTable(m.captured(1));
            return y;
        }
        // The upgrade lock, free at once.
        if (sql.contains(QLatin1String("sp_getapplock"))) {
            // A SONUC of 0 means the upgrade lock was granted at once.
            y.rows << StatementCollector::row({{QStringLiteral("SONUC"), 0}});
            return y;
        }
        if (const auto m = widen.match(sql); m.hasMatch()) {
            // Word 5 of "ALTER TABLE MESAJAYAR ALTER COLUMN SMSSIFRE varchar(255) null" is the
            // column name, here SMSSIFRE.
            widths_[sql.section(QLatin1Char(' '), 5, 5)] = m.captured(1).toInt();
            return y;
        }
        // Questions are matched by exact text against the dialect's own queries; a table without
        // an id gets an empty answer, which reads as absent.
        for (const QString& t : kTumTablolar) {
            if (sql == d.tableIdQuery(t)) {
                if (ids_.contains(t))
                    y.rows << StatementCollector::row(
                        {{QStringLiteral("id"), ids_[t]}});
                return y;
            }
            if (sql == d.tableExistsQuery(t)) {
                if (ids_.contains(t))
                    y.rows << StatementCollector::row({{QStringLiteral(""), 1}});
                return y;
            }
        }
        // Password widths are answered only once MESAJAYAR exists: a widened width if one was
        // sent, otherwise the starting width.
        for (const QString& k : {QStringLiteral("EPOSTASIFRE"), QStringLiteral("SMSSIFRE")}) {
            if (sql == d.columnWidthQuery(QStringLiteral("MESAJAYAR"), k)) {
                if (ids_.contains(QStringLiteral("MESAJAYAR")))
                    y.rows << StatementCollector::row(
                        {{QStringLiteral("length"), widths_.value(k, passwordWidth_)}});
                return y;
            }
        }
        // The version row always has SABITID 1; a null version_ stands for a database the program
        // never ran on.
        if (sql == QLatin1String("SELECT SABITID,ZORIREDERERVERSION FROM SABITLER")) {
            y.rows << StatementCollector::row(
                {{QStringLiteral("SABITID"), 1}, {QStringLiteral("ZORIREDERERVERSION"), version_}});
            return y;
        }
        // Batches and statements that change things answer with nothing; anything else read
        // is a question the description does not know.
        if (sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) ||
            sql.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
            unknownKeys << sql;
        // An empty answer: no rows.
        return y;
    }

    // Holds every SELECT that no branch above recognised; sqlServerUpgradeAsSent requires it to
    // stay empty.
    QStringList unknownKeys;

private:
    // Ids are 1000 apart, so every table gets a different id.
    void addTable(const QString& t) {
        // Object ids as SQL Server hands them out: large, unrelated numbers.
        ids_.insert(t, 581577110 + 1000 * int(ids_.size()));
    }

    // Object id per table name, filled by the constructor and by created tables.
    QHash<QString, int> ids_;
    // Width per MESAJAYAR column after a widening statement; columns missing here report
    // passwordWidth_.
    QHash<QString, int> widths_;
    // Value returned as ZORIREDERERVERSION, possibly null.
    QVariant version_;
    // Width of the password columns before any widening.
    int passwordWidth_;
};

// Needs countUpdates to have run first, since it reads GUNCELLEME; SqlValue::integer reads the
// count however the driver types it.
int updateCount(const TDM1& dm) {
    return int(SqlValue::integer(
        dm.readAll(QStringLiteral("SELECT COUNT(*) FROM GUNCELLEME")).first().value(0)));
}

}  // namespace

// Slots whose data function calls addDatabaseRows get their db column from it; the other data
// functions list sqlite and postgres themselves.
class TestSchemaUpgrade : public QObject {
    Q_OBJECT

private slots:
    void emptyCustomsDatabaseGetsEverything_data() { addDatabaseRows(); }
    void emptyCustomsDatabaseGetsEverything();
    void secondRunChangesNothing_data() { addDatabaseRows(); }
    void secondRunChangesNothing();
    void buildNumberRecorded_data();
    void buildNumberRecorded();
    void databaseWithoutQueueStarts_data() { addDatabaseRows(); }
    void databaseWithoutQueueStarts();
    void attemptsTableAddedToEarlierDatabase_data() { addDatabaseRows(); }
    void attemptsTableAddedToEarlierDatabase();
    void existingColumnKeepsItsType_data();
    void existingColumnKeepsItsType();
    void defaultsWrittenIntoExistingRows_data();
    void defaultsWrittenIntoExistingRows();
    void missingCustomsTableGetsNoColumns_data() { addDatabaseRows(); }
    void missingCustomsTableGetsNoColumns();
    void failingStatementReportedAndEarlierStepsKept_data();
    void failingStatementReportedAndEarlierStepsKept();
    void passwordColumnsOnlyWidened_data() { addDatabaseRows(); }
    void passwordColumnsOnlyWidened();
    void upgradeWaitsForAnotherOne_data() { addDatabaseRows(); }
    void upgradeWaitsForAnotherOne();
    void sqlServerStatements_data();
    void sqlServerStatements();
    void sqlServerUpgradeAsSent_data();
    void sqlServerUpgradeAsSent();
    void sqlServerConnectionString_data();
    void sqlServerConnectionString();
    void sqlServerConnectionFromSettingsFile_data();
    void sqlServerConnectionFromSettingsFile();
    void connectionTextsReadAsWritten_data();
    void connectionTextsReadAsWritten();
};

void TestSchemaUpgrade::emptyCustomsDatabaseGetsEverything() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.connectOnly();
    QVERIFY(dm);
    StandInSchema::build(*dm);
    QVERIFY(!hasColumn(*dm, QStringLiteral("KALEMLER"), QStringLiteral("GIKALEMID")));

    // DataModuleCreate connects and then runs the upgrade; an empty upgradeError means every step
    // succeeded.
    const TDM1::CreateResult result = TDM1().DataModuleCreate(tdb.config());
    QVERIFY(result.connected);
    QCOMPARE(result.upgradeError, QString());

    // Fifteen columns the upgrade adds to existing customs tables.
    const QList<QPair<QString, QString>> added{{"KALEMLER", "GIKALEMID"},
                                                    {"GECICI", "KAPATANKULLANICI"},
                                                    {"GECICI", "KAPATMAZAMANI"},
                                                    {"GECICI", "ACIKLAMA"},
                                                    {"KULLANICI", "EPOSTA"},
                                                    {"KULLANICI", "CEPTEL"},
                                                    {"ADRES", "ILGILIEPOSTA"},
                                                    {"ADRES", "ILGILICEPTEL"},
                                                    {"ADRES", "TSC_MESAJGONDER"},
                                                    {"DOSYALAR", "TSC_MESAJGONDERILDI"},
                                                    {"DOSYALAR", "TSC_MANUELMESAJGONDER"},
                                                    {"SABITLER", "GECICIITHTESCILKONTROL"},
                                                    {"SABITLER", "GECICIIHRTESCILKONTROL"},
                                                    {"SABITLER", "GECICIMAILGONDERIMACIK"},
                                                    {"SABITLER", "ZORIREDERERVERSION"}};
    for (const auto& [table, column] : added)
        QVERIFY2(hasColumn(*dm, table, column), qPrintable(table + QLatin1Char('.') + column));
    // Added text columns get their declared widths: 80 for EPOSTA and 255 for ACIKLAMA.
    QCOMPARE(width(*dm, QStringLiteral("KULLANICI"), QStringLiteral("EPOSTA")), 80);
    QCOMPARE(width(*dm, QStringLiteral("GECICI"), QStringLiteral("ACIKLAMA")), 255);

    // The own tables, with every column in its declared order.
    for (const TableDefinition& t :
         {OwnTables::messagePlan(), OwnTables::sentMessageLog(), OwnTables::settingsRow(),
          OwnTables::alternativeClosings(), OwnTables::queueAttempts(),
          OwnTables::checkOutcomes(), OwnTables::databaseIdentity()}) {
        QStringList expected;
        for (const ColumnDefinition& k : t.columns) expected << k.name;
        // The log's Message-ID column comes by a later step, after the table.
        if (t.name == QLatin1String("GIDENMESAJLOG")) expected << QStringLiteral("MESAJID");
        // So do the login method and the OAuth2 client of the settings row.
        if (t.name == QLatin1String("MESAJAYAR"))
            expected << "SMTPAUTHMETHOD"
                     << "OAUTHGRANT"
                     << "OAUTHTOKENURL"
                     << "OAUTHDEVICEURL"
                     << "OAUTHAUTHORIZEURL"
                     << "OAUTHCLIENTID"
                     << "OAUTHCLIENTSECRET"
                     << "OAUTHSCOPE"
                     << "OAUTHREFRESHTOKEN";
        QCOMPARE(columnNames(*dm, t.name), expected);
    }
    // The refresh token column width is taken from the upgrade's own constant, so the two cannot
    // drift apart.
    QCOMPARE(width(*dm, QStringLiteral("MESAJAYAR"), QStringLiteral("OAUTHREFRESHTOKEN")),
             int(SchemaUpgrade::kRefreshTokenColumnWidth));
    // Widths of the log columns and of the SMS test number as created.
    QCOMPARE(width(*dm, QStringLiteral("GIDENMESAJLOG"), QStringLiteral("MESAJ")), 500);
    QCOMPARE(width(*dm, QStringLiteral("GIDENMESAJLOG"), QStringLiteral("MESAJID")), 255);
    QCOMPARE(width(*dm, QStringLiteral("MESAJAYAR"), QStringLiteral("SMSTESTNUMBER")), 13);

    // The settings row is not made here; AyarlariGetir makes it.
    QCOMPARE(dm->readAll(QStringLiteral("SELECT * FROM MESAJAYAR")).size(), 0);

    // Exactly one constants row exists; the upgrade gives it version 10 and leaves mail sending
    // off.
    const QList<QSqlRecord> constants = dm->readAll(
        QStringLiteral("SELECT ZORIREDERERVERSION, GECICIMAILGONDERIMACIK FROM SABITLER"));
    QCOMPARE(constants.size(), 1);
    QCOMPARE(SqlValue::real(constants.first().value(0)), 10.0);
    QCOMPARE(SqlValue::boolean(constants.first().value(1)), false);

    // Identity keys count up by themselves, and the foreign key of GECICIALTERNATIF is declared.
    dm->exec(QStringLiteral("INSERT INTO MESAJPLAN (KONUTURU, KACGUNKALA) VALUES (0, 7)"));
    dm->exec(QStringLiteral("INSERT INTO MESAJPLAN (KONUTURU, KACGUNKALA) VALUES (0, 0)"));
    const QList<QSqlRecord> plan =
        dm->readAll(QStringLiteral("SELECT MESAJPLANID FROM MESAJPLAN ORDER BY MESAJPLANID"));
    QCOMPARE(plan.size(), 2);
    QVERIFY(SqlValue::integer(plan.at(1).value(0)) > SqlValue::integer(plan.at(0).value(0)));
    const QString foreignKeyQuery =
        kind == TestDatabase::Kind::Sqlite
            ? QStringLiteral(
                  "SELECT \"table\", \"from\", \"to\" FROM "
                  "pragma_foreign_key_list('GECICIALTERNATIF')")
            : QStringLiteral(
                  "SELECT ccu.table_name, kcu.column_name, ccu.column_name FROM "
                  "information_schema.table_constraints tc JOIN "
                  "information_schema.key_column_usage kcu ON kcu.constraint_name = "
                  "tc.constraint_name JOIN information_schema.constraint_column_usage "
                  "ccu ON ccu.constraint_name = tc.constraint_name WHERE "

                  "tc.constraint_name = 'fk_gecicial_reference_kalemler'");
    const QList<QSqlRecord> fk = dm->readAll(foreignKeyQuery);
    // Exactly one foreign key: KALEMID referring to KALEMLER.KALEMID.
    QCOMPARE(fk.size(), 1);
    QCOMPARE(fk.first().value(0).toString().toUpper(), QStringLiteral("KALEMLER"));
    QCOMPARE(fk.first().value(1).toString().toUpper(), QStringLiteral("KALEMID"));
    QCOMPARE(fk.first().value(2).toString().toUpper(), QStringLiteral("KALEMID"));
}

void TestSchemaUpgrade::secondRunChangesNothing() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    // open gives a database already upgraded, so the rows below can use the added columns and the
    // settings table.
    auto dm = tdb.open();
    QVERIFY(dm);
    dm->exec(QStringLiteral("INSERT INTO ADRES (ADI, ILGILIEPOSTA) VALUES (?, ?)"),
             {QStringLiteral("Şahin Tekstil A.Ş."), QStringLiteral("ithalat@sahin.com.tr")});
    dm->exec(QStringLiteral(
        "INSERT INTO DOSYALAR (DOSYAYIL, DOSYANO, REJIMKODU) VALUES (2024, 12, '5100')"));
    dm->exec(QStringLiteral(
        "INSERT INTO MESAJAYAR (EPOSTASUNUCUADI, EPOSTASUNUCUPORT) VALUES ('smtp.x.com.tr', 25)"));
    // The trigger is set before the snapshot; GUNCELLEME is not among the snapshot's tables, so it
    // does not disturb the comparison.
    countUpdates(*dm, QStringLiteral("SABITLER"));
    const QStringList once = schemaSnapshot(*dm);

    SchemaUpgrade(*dm).run();

    // Same columns and same values, and no UPDATE on SABITLER: a database already at version 10 is
    // not written again.
    QCOMPARE(schemaSnapshot(*dm), once);
    QCOMPARE(updateCount(*dm), 0);
}

void TestSchemaUpgrade::buildNumberRecorded_data() {
    QTest::addColumn<QString>("db");
    // Pasted into SQL as it stands, so NULL is the null value and not text.
    QTest::addColumn<QString>("previous");  // SQL literal
    QTest::addColumn<int>("writes");       // expected updates of SABITLER
    // On each server: a null or older version is written once, and version 10 is left alone.
    for (const char* db : {"sqlite", "postgres"}) {
        QTest::addRow("%s/null", db) << db << "NULL" << 1;
        QTest::addRow("%s/9.5", db) << db << "9.5" << 1;
        QTest::addRow("%s/10", db) << db << "10" << 0;
    }
}

void TestSchemaUpgrade::buildNumberRecorded() {
    QFETCH(QString, db);
    QFETCH(QString, previous);
    QFETCH(int, writes);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    // At this point SABITLER holds only the constants row, so this sets just that row.
    dm->exec(QStringLiteral("UPDATE SABITLER SET ZORIREDERERVERSION = %1").arg(previous));
    // Only the first row is the constants row; a second one keeps its value.
    dm->exec(
        QStringLiteral("INSERT INTO SABITLER (FIRMAADI, ZORIREDERERVERSION) VALUES ('ikinci', 7)"));
    countUpdates(*dm, QStringLiteral("SABITLER"));

    SchemaUpgrade(*dm).run();

    const QList<QSqlRecord> rows =
        dm->readAll(QStringLiteral("SELECT ZORIREDERERVERSION FROM SABITLER ORDER BY SABITID"));
    // The first row by SABITID is raised to 10, the second keeps its 7, and writes counts the
    // updated rows.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(SqlValue::real(rows.at(0).value(0)), 10.0);
    QCOMPARE(SqlValue::real(rows.at(1).value(0)), 7.0);
    QCOMPARE(updateCount(*dm), writes);
}

void TestSchemaUpgrade::databaseWithoutQueueStarts() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    {
        auto setup = tdb.connectOnly();
        QVERIFY(setup);
        StandInSchema::Options s;
        s.queueTable = false;
        StandInSchema::build(*setup, s);
    }
    TDM1 dm;
    const TDM1::CreateResult result = dm.DataModuleCreate(tdb.config());
    QVERIFY(result.connected);
    QCOMPARE(result.upgradeError, QString());
    // The upgrade creates its own tables even without the queue, and does not create EPOSTAQUE
    // itself.
    QVERIFY(tableExists(dm, QStringLiteral("GECICIALTERNATIF")));
    QVERIFY(!tableExists(dm, QStringLiteral("EPOSTAQUE")));
    // Reading the queue then fails with the database's error, as the queue delivery expects.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, dm.readAll(QStringLiteral("SELECT * FROM EPOSTAQUE")));
}

void TestSchemaUpgrade::attemptsTableAddedToEarlierDatabase() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    // A database upgraded by a version that kept no attempts, with a queued mail waiting.
    dm->exec(
        QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONU) VALUES (0, "
                       "'a@ornek.com.tr', 'Bekleyen')"));
    // Only the two-space-indented row lines are kept, so the comparison covers values alone.
    const QStringList once = schemaSnapshot(*dm).filter(QRegularExpression(QStringLiteral("^  ")));
    dm->exec(QStringLiteral("DROP TABLE EPOSTADENEME"));
    QVERIFY(!tableExists(*dm, QStringLiteral("EPOSTADENEME")));

    SchemaUpgrade(*dm).run();

    QVERIFY(tableExists(*dm, QStringLiteral("EPOSTADENEME")));
    // The recreated table has the attempts columns in this order, with SONHATA 500 wide.
    QCOMPARE(columnNames(*dm, QStringLiteral("EPOSTADENEME")),
             (QStringList{"EPOSTAQUEID", "DENEMESAYISI", "KALICIHATASAYISI", "ILKDENEME",
                          "SONDENEME", "SONHATATURU", "SONHATA", "BEKLETILIYOR"}));
    QCOMPARE(width(*dm, QStringLiteral("EPOSTADENEME"), QStringLiteral("SONHATA")), 500);
    // Every row already there is kept as it was.
    QCOMPARE(schemaSnapshot(*dm).filter(QRegularExpression(QStringLiteral("^  "))), once);
    // One record per queue row: two instances that both write a row's first record cannot
    // both succeed, which is what lets the second count on top of the first.
    const QString insert = QStringLiteral(
        "INSERT INTO EPOSTADENEME (EPOSTAQUEID, DENEMESAYISI, KALICIHATASAYISI, BEKLETILIYOR) "
        "VALUES (7, 1, 1, 0)");
    dm->exec(insert);
    // EPOSTAQUEID is the primary key, so a second record for queue row 7 fails, and a record
    // without it fails as well.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, dm->exec(insert));
    QVERIFY_THROWS_EXCEPTION(
        DatabaseError,
        dm->exec(QStringLiteral("INSERT INTO EPOSTADENEME (DENEMESAYISI) VALUES (1)")));
}

// Widths that differ from the upgrade's own, both wider and narrower, to show it never retypes a
// column that is already there.
void TestSchemaUpgrade::existingColumnKeepsItsType_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("width");
    for (const char* db : {"sqlite", "postgres"}) {
        QTest::addRow("%s/wider EPOSTA", db) << db << "KULLANICI"
                                             << "EPOSTA" << 100;
        QTest::addRow("%s/narrower ILGILIEPOSTA", db) << db << "ADRES"
                                                      << "ILGILIEPOSTA" << 50;
        QTest::addRow("%s/wider CEPTEL", db) << db << "KULLANICI"
                                             << "CEPTEL" << 20;
    }
}

void TestSchemaUpgrade::existingColumnKeepsItsType() {
    QFETCH(QString, db);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, width);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.connectOnly();
    QVERIFY(dm);
    StandInSchema::build(*dm);
    // The column is added before the upgrade, with the row's width.
    dm->exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 varchar(%3) NULL")
                 .arg(table, column)
                 .arg(width));
    // A marker value, checked after the upgrade to prove the column was neither dropped nor
    // rebuilt.
    dm->exec(QStringLiteral("INSERT INTO %1 (%2) VALUES ('korunur')").arg(table, column));

    SchemaUpgrade(*dm).run();

    // The :: reaches the helper width, which the local width variable hides.
    QCOMPARE(::width(*dm, table, column), width);
    // The column appears once; the upgrade did not add a second one.
    QCOMPARE(columnNames(*dm, table).count(column), 1);
    QCOMPARE(dm->readAll(QStringLiteral("SELECT %1 FROM %2").arg(column, table))
                 .first()
                 .value(0)
                 .toString(),
             QStringLiteral("korunur"));
}

void TestSchemaUpgrade::defaultsWrittenIntoExistingRows_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("defaultValue");
    for (const char* db : {"sqlite", "postgres"}) {
        QTest::addRow("%s/ADRES.TSC_MESAJGONDER", db) << db << "ADRES"
                                                      << "TSC_MESAJGONDER" << 0;
        QTest::addRow("%s/DOSYALAR.TSC_MESAJGONDERILDI", db) << db << "DOSYALAR"
                                                             << "TSC_MESAJGONDERILDI" << 1;
        QTest::addRow("%s/DOSYALAR.TSC_MANUELMESAJGONDER", db) << db << "DOSYALAR"
                                                               << "TSC_MANUELMESAJGONDER" << 0;
        QTest::addRow("%s/SABITLER.GECICIITHTESCILKONTROL", db) << db << "SABITLER"
                                                                << "GECICIITHTESCILKONTROL" << 1;
        QTest::addRow("%s/SABITLER.GECICIMAILGONDERIMACIK", db) << db << "SABITLER"
                                                                << "GECICIMAILGONDERIMACIK" << 0;
        QTest::addRow("%s/SABITLER.ZORIREDERERVERSION", db) << db << "SABITLER"
                                                            << "ZORIREDERERVERSION" << 10;
    }
}

void TestSchemaUpgrade::defaultsWrittenIntoExistingRows() {
    QFETCH(QString, db);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, defaultValue);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.connectOnly();
    QVERIFY(dm);
    // Without the constants row, SABITLER holds only the rows this test inserts.
    StandInSchema::Options s;
    s.constantsRow = false;
    StandInSchema::build(*dm, s);
    // One insert for each table that leaves the tested column unset.
    const QString insert = table == QLatin1String("ADRES")
                             ? QStringLiteral("INSERT INTO ADRES (ADI) VALUES ('eski')")
                         : table == QLatin1String("DOSYALAR")
                             ? QStringLiteral("INSERT INTO DOSYALAR (DOSYANO) VALUES (1)")
                             : QStringLiteral("INSERT INTO SABITLER (FIRMAADI) VALUES ('eski')");
    // Two rows exist before the upgrade; both must get the default.
    dm->exec(insert);
    dm->exec(insert);

    SchemaUpgrade(*dm).run();
    // A row written later without the column gets the same default.
    dm->exec(insert);

    const QList<QSqlRecord> rows =
        dm->readAll(QStringLiteral("SELECT %1 FROM %2").arg(column, table));
    // Two rows filled by the upgrade and one by the column's default, all equal to the expected
    // value.
    QCOMPARE(rows.size(), 3);
    for (const QSqlRecord& r : rows) {
        QVERIFY(!r.isNull(0));
        QCOMPARE(SqlValue::real(r.value(0)), double(defaultValue));
    }
}

void TestSchemaUpgrade::missingCustomsTableGetsNoColumns() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.connectOnly();
    QVERIFY(dm);
    StandInSchema::build(*dm);
    // ADRES is gone, so its columns are skipped while the remaining steps still run.
    dm->exec(QStringLiteral("DROP TABLE ADRES"));

    SchemaUpgrade(*dm).run();

    QVERIFY(!tableExists(*dm, QStringLiteral("ADRES")));
    // A later customs table still gets its column, and the program's own tables are still created.
    QVERIFY(hasColumn(*dm, QStringLiteral("DOSYALAR"), QStringLiteral("TSC_MESAJGONDERILDI")));
    QVERIFY(tableExists(*dm, QStringLiteral("GECICIALTERNATIF")));
}

void TestSchemaUpgrade::failingStatementReportedAndEarlierStepsKept_data() {
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("serverText");  // part of the server's own error text
    QTest::newRow("sqlite") << "sqlite"
                            << "Cannot add a column to a view";
    QTest::newRow("postgres") << "postgres"
                              << "cannot be performed on relation \"adres\"";
}

void TestSchemaUpgrade::failingStatementReportedAndEarlierStepsKept() {
    QFETCH(QString, db);
    QFETCH(QString, serverText);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    {
        auto setup = tdb.connectOnly();
        QVERIFY(setup);
        StandInSchema::build(*setup);
        // A customs "table" that cannot be altered: the upgrade fails on its first column.
        setup->exec(QStringLiteral("DROP TABLE ADRES"));
        setup->exec(QStringLiteral("CREATE VIEW ADRES AS SELECT 1 AS ADRESID, 'x' AS ADI"));
    }
    TDM1 dm;
    const TDM1::CreateResult result = dm.DataModuleCreate(tdb.config());
    QVERIFY(result.connected);
    // The message holds the server's own error text and starts with the program's Turkish
    // database-error wording.
    QVERIFY2(result.upgradeError.contains(serverText), qPrintable(result.upgradeError));
    QVERIFY(result.upgradeError.startsWith(QStringLiteral("Veritabanı hatası")));

    // The steps before it stay done; the ones after it did not run.
    QVERIFY(hasColumn(dm, QStringLiteral("KULLANICI"), QStringLiteral("CEPTEL")));
    QVERIFY(hasColumn(dm, QStringLiteral("GECICI"), QStringLiteral("ACIKLAMA")));
    // Columns of tables after ADRES and the program's own tables are missing, so the steps stop at
    // the failing one.
    QVERIFY(!hasColumn(dm, QStringLiteral("DOSYALAR"), QStringLiteral("TSC_MESAJGONDERILDI")));
    QVERIFY(!tableExists(dm, QStringLiteral("MESAJPLAN")));

    // The next start tries again and fails the same way, changing nothing more.
    TDM1 second;
    // A fresh start runs the same steps and fails with the same text.
    QCOMPARE(second.DataModuleCreate(tdb.config()).upgradeError, result.upgradeError);
}

void TestSchemaUpgrade::passwordColumnsOnlyWidened() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    auto dm = tdb.open();
    QVERIFY(dm);
    // SQLite ignores declared widths, so there is nothing to widen there.
    if (kind == TestDatabase::Kind::Sqlite) {
        // SQLite bounds no width; the columns stay as they were declared and hold long values.
        QCOMPARE(width(*dm, QStringLiteral("MESAJAYAR"), QStringLiteral("EPOSTASIFRE")), 100);
        return;
    }
    // On PostgreSQL both password columns are widened to 255 while other columns keep 100.
    QCOMPARE(width(*dm, QStringLiteral("MESAJAYAR"), QStringLiteral("EPOSTASIFRE")), 255);
    QCOMPARE(width(*dm, QStringLiteral("MESAJAYAR"), QStringLiteral("SMSSIFRE")), 255);
    QCOMPARE(width(*dm, QStringLiteral("MESAJAYAR"), QStringLiteral("EPOSTASUNUCUADI")), 100);
    // A column someone made wider still is never narrowed.
    dm->exec(QStringLiteral("ALTER TABLE MESAJAYAR ALTER COLUMN SMSSIFRE TYPE varchar(400)"));
    // A 255-character value fits after widening.
    dm->exec(QStringLiteral("INSERT INTO MESAJAYAR (EPOSTASIFRE) VALUES (?)"),
             {QString(255, QLatin1Char('x'))});
    // Running the upgrade again leaves the 400-wide column at 400, since it is already wider.
    SchemaUpgrade(*dm).run();
    QCOMPARE(width(*dm, QStringLiteral("MESAJAYAR"), QStringLiteral("SMSSIFRE")), 400);
    QCOMPARE(width(*dm, QStringLiteral("MESAJAYAR"), QStringLiteral("EPOSTASIFRE")), 255);
}

void TestSchemaUpgrade::sqlServerStatements_data() {
    QTest::addColumn<QString>("produced");
    QTest::addColumn<QString>("expected");
    const MsSqlDialect d;
    // With a default, WITH VALUES also fills rows that already exist; the check is scoped by
    // object id to one table.
    QTest::newRow("KolonEkleVarsayilan batch")
        << d.addColumnStatement("ADRES", "TSC_MESAJGONDER", "bit", "null", QStringLiteral("0"), "123")
        << "if not exists (select 1 from syscolumns where name = 'TSC_MESAJGONDER' AND id = 123) "
           "ALTER TABLE ADRES ADD TSC_MESAJGONDER bit null DEFAULT 0 WITH VALUES";
    // Without a default, the statement has no DEFAULT clause.
    QTest::newRow("KolonEkle batch")
        << d.addColumnStatement("KULLANICI", "EPOSTA", "varchar(80)", "null", std::nullopt,
                             "2034106287")
        << "if not exists (select 1 from syscolumns where name = 'EPOSTA' AND id = 2034106287) "
           "ALTER TABLE KULLANICI ADD EPOSTA varchar(80) null";
    QTest::newRow("table id") << d.tableIdQuery("ADRES")
                              << "SELECT id FROM SYSOBJECTS WHERE name = 'ADRES'";
    // For SQL Server the column test is empty, because the batch's own if-not-exists does it.
    QTest::newRow("column test left to batch")
        << d.columnExistsQuery("ADRES", "TSC_MESAJGONDER") << QString();
    for (const char* t : {"MESAJPLAN", "GIDENMESAJLOG", "MESAJAYAR", "GECICIALTERNATIF"})
        QTest::addRow("exists %s", t)
            << d.tableExistsQuery(QString::fromLatin1(t))
            << QStringLiteral(
                   "select 1 from  sysobjects where  id = object_id('%1') and   type = 'U'")
                   .arg(QString::fromLatin1(t));
    // Each own table gets an identity key, nullable columns and a PK_<table> constraint, in
    // definition order.
    QTest::newRow("create MESAJPLAN")
        << d.createTableStatement(OwnTables::messagePlan())
        << "CREATE TABLE MESAJPLAN (MESAJPLANID int identity, KONUTURU int null, KACGUNKALA int "
           "null, MESAJTIPI int null, DOSYAYIOLUSTURANAGONDER bit null, DOSYAYITESCILEDENEGONDER "
           "bit null, YONETICIYEGONDER bit null, MUSTERIYEGONDER bit null, constraint "
           "PK_MESAJPLAN primary key (MESAJPLANID))";
    QTest::newRow("create GIDENMESAJLOG")
        << d.createTableStatement(OwnTables::sentMessageLog())
        << "CREATE TABLE GIDENMESAJLOG (GIDENMESAJLOGID int identity, KONUTURU int null, "
           "KACGUNKALA int null, MESAJTIPI int null, DOSYAID int null, KONU varchar(255) null, "
           "MESAJ varchar(500) null, EKI ntext null, KIMEGITTI varchar(255) null, GONDERIMZAMANI "
           "datetime null, constraint PK_GIDENMESAJLOG primary key (GIDENMESAJLOGID))";
    QTest::newRow("create MESAJAYAR")
        << d.createTableStatement(OwnTables::settingsRow())
        << "CREATE TABLE MESAJAYAR (MESAJAYARID int identity, EPOSTASUNUCUADI varchar(100) null, "
           "EPOSTAHESAPADI varchar(100) null, EPOSTASUNUCUPORT int null, EPOSTASIFRE varchar(100) "
           "null, EPOSTATESTADRES varchar(100) null, EPOSTAACIK bit null, SMSSERVISADRES "
           "varchar(255) null, SMSKULLANICIADI varchar(100) null, SMSSIFRE varchar(100) null, "
           "SMSTESTNUMBER varchar(13) null, SMSACIK bit null, KONTROLDAKIKAARALIGI int null, "
           "SAATLIKMAILADEDI int null, constraint PK_MESAJAYAR primary key (MESAJAYARID))";
    QTest::newRow("create GECICIALTERNATIF")
        << d.createTableStatement(OwnTables::alternativeClosings())
        << "CREATE TABLE GECICIALTERNATIF (GECICIALTERNATIFID int identity, KALEMID int null, "
           "GONDERILENGUMRUKKODU varchar(6) null, TESCILNO varchar(16) null, TESCILTARIHI "
           "datetime null, MIKTAR31 numeric(18,2) null, OLCUBIRIMI31 varchar(3) null, "
           "FATURATUTARI numeric(18,2) null, FATURADK varchar(3) null, NETAGIRLIK numeric(18,2) "
           "null, TICARITANIMI varchar(210) null, constraint PK_GECICIALTERNATIF primary key "
           "(GECICIALTERNATIFID))";
    QTest::newRow("create EPOSTADENEME")
        << d.createTableStatement(OwnTables::queueAttempts())
        << "CREATE TABLE EPOSTADENEME (EPOSTAQUEID int not null, DENEMESAYISI int null, "
           "KALICIHATASAYISI int null, ILKDENEME datetime null, SONDENEME datetime null, "
           "SONHATATURU varchar(20) null, SONHATA varchar(500) null, BEKLETILIYOR bit null, "
           "constraint PK_EPOSTADENEME primary key (EPOSTAQUEID))";
    QTest::newRow("exists EPOSTADENEME")
        << d.tableExistsQuery(QStringLiteral("EPOSTADENEME"))
        << "select 1 from  sysobjects where  id = object_id('EPOSTADENEME') and   type = 'U'";
    // Foreign keys are sent as separate statements after the table, and only for GECICIALTERNATIF.
    QTest::newRow("foreign key")
        << d.foreignKeyStatements(OwnTables::alternativeClosings()).join(QLatin1Char('\n'))
        << "alter table GECICIALTERNATIF add constraint FK_GECICIAL_REFERENCE_KALEMLER foreign "
           "key (KALEMID) references KALEMLER (KALEMID)";
    QTest::newRow("no foreign key on the others")
        << d.foreignKeyStatements(OwnTables::settingsRow()).join(QLatin1Char('\n')) << QString();
    QTest::newRow("hourly window")
        << d.lastHourQuery()
        << "SELECT GIDENMESAJLOGID,KIMEGITTI FROM GIDENMESAJLOG WHERE GONDERIMZAMANI > dateadd(hh, "
           "-1, getdate())";
    QTest::newRow("password width") << d.columnWidthQuery("MESAJAYAR", "EPOSTASIFRE")
                                    << "select length from syscolumns where id = "
                                       "object_id('MESAJAYAR') and name = 'EPOSTASIFRE'";
    QTest::newRow("log Message-ID column")
        << d.addColumnStatement("GIDENMESAJLOG", "MESAJID", "varchar(255)", "null", std::nullopt,
                             "581577110")
        << "if not exists (select 1 from syscolumns where name = 'MESAJID' AND id = 581577110) "
           "ALTER TABLE GIDENMESAJLOG ADD MESAJID varchar(255) null";
    // A lock timeout of 0 returns at once; the result comes back as a SONUC row, which FakeCatalog
    // answers with 0.
    QTest::newRow("check lock taken")
        << d.checkLockStatement()
        << "SET NOCOUNT ON;\nDECLARE @Sonuc int;\nEXEC @Sonuc = sp_getapplock @Resource = "
           "N'ZorirEderer.Kontrol', @LockMode = N'Exclusive', @LockOwner = N'Session', "
           "@LockTimeout = 0;\nSET NOCOUNT OFF;\nSELECT @Sonuc AS SONUC";
    // Releases the lock owned by the session that took it.
    QTest::newRow("check lock given back")
        << d.checkUnlockStatement()
        << "EXEC sp_releaseapplock @Resource = N'ZorirEderer.Kontrol', @LockOwner = N'Session'";
    QTest::newRow("database identity")
        << d.databaseIdentityQuery()
        << "SELECT CONVERT(nvarchar(128), SERVERPROPERTY('ServerName')) + N'/' + DB_NAME() + "
           "N'/' + CONVERT(nvarchar(36), service_broker_guid) FROM sys.databases WHERE "
           "database_id = DB_ID()";
    // Widening keeps the column nullable.
    QTest::newRow("password widening")
        << d.widenColumnStatement("MESAJAYAR", "SMSSIFRE", 255)
        << "ALTER TABLE MESAJAYAR ALTER COLUMN SMSSIFRE varchar(255) null";
}

void TestSchemaUpgrade::sqlServerStatements() {
    QFETCH(QString, produced);
    QFETCH(QString, expected);
    QCOMPARE(produced, expected);
}

void TestSchemaUpgrade::sqlServerUpgradeAsSent_data() {
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QVariant>("version");
    QTest::addColumn<int>("passwordWidth");
    QTest::addColumn<QString>("reference");
    // The customs tables alone, without any table the upgrade creates.
    const QStringList customsTables{"KALEMLER", "GECICI",    "KULLANICI", "ADRES",         "DOSYALAR",
                             "SABITLER", "GUMRUKLER", "ULKELER",   "OLCUBIRIMLERI", "EPOSTAQUE"};
    QTest::newRow("customs database the program never ran on")
        << customsTables << QVariant(QMetaType::fromType<double>()) << 0
        << QStringLiteral("mssql_upgrade_new.sql");
    QTest::newRow("database already up to date")
        << kTumTablolar << QVariant(10.0) << int(SchemaUpgrade::kPasswordColumnWidth)
        << QStringLiteral("mssql_upgrade_current.sql");
}

void TestSchemaUpgrade::sqlServerUpgradeAsSent() {
    QFETCH(QStringList, tables);
    QFETCH(QVariant, version);
    QFETCH(int, passwordWidth);
    QFETCH(QString, reference);
    // The password columns of a settings table made by the upgrade are 100 wide.
    FakeCatalog catalog(tables, version, passwordWidth > 0 ? passwordWidth : 100);
    // std::ref makes the collector call this catalog rather than a copy, so unknownKeys and the
    // widths stay visible here.
    StatementCollector collector(std::ref(catalog));
    TDM1 dm;
    DatabaseConfig cfg;
    cfg.driver = QStringLiteral("mssql");
    // The connection goes to the collector instead of a server; every statement is recorded and
    // answered by the catalog.
    QVERIFY(dm.connectToCollector(cfg, collector));
    SchemaUpgrade(dm).run();
    // Any SELECT the catalog could not answer fails the row and is listed.
    QVERIFY2(catalog.unknownKeys.isEmpty(), qPrintable(catalog.unknownKeys.join('\n')));

    // The expected T-SQL comes from a file under golden/; an empty path means it was not found.
    const QString path = QFINDTESTDATA(QStringLiteral("golden/") + reference);
    QVERIFY2(!path.isEmpty(), qPrintable(reference));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(f.readAll());
    const QString sent = collector.text();
    if (sent != expected) {
        // Left beside the temporary files for a reviewer to compare and, if right, to copy.
        QFile output(QDir::temp().filePath(reference + QStringLiteral(".actual")));
        if (output.open(QIODevice::WriteOnly)) output.write(sent.toUtf8());
        const QStringList b = expected.split(QLatin1Char('\n'));
        const QStringList g = sent.split(QLatin1Char('\n'));
        // Compared line by line so the first differing line is reported, then by line count.
        for (int i = 0; i < std::min(b.size(), g.size()); ++i) QCOMPARE(g.at(i), b.at(i));
        QCOMPARE(g.size(), b.size());
    }
}

void TestSchemaUpgrade::sqlServerConnectionString_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("trustCertificate");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("tds");
    QTest::addColumn<QString>("expected");
    // An empty options value means nothing is set on the ODBC connection before connecting.
    QTest::addColumn<QString>("options");  // ODBC attributes set before connecting

    // FreeTDS: its own keywords, the packet size in the string.
    QTest::newRow("FreeTDS, password with ; and }")
        << "sql01\\GUMRUK" << 0 << "a;b}c=d{" << false << false << ""
        << ""
        << "DRIVER={FreeTDS};SERVER=sql01\\GUMRUK;DATABASE=GUMRUKDB;UID=zorir;PWD={a;b}}c=d{};"
           "TDS_Version=7.4;ClientCharset=UTF-8;PacketSize=4096;Encryption=off;APP=ZorirEderer;"
           "WSID=ZORIREDERER"
        << "";
    // A libtdsodbc library path still gets FreeTDS keywords; a port is written as PORT=, and
    // encryption as Encryption=require.
    QTest::newRow("FreeTDS by library, port, encryption and TDS version")
        << "10.0.0.5" << 1433 << "gizli" << true << false
        << "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"
        << "7.3"
        << "DRIVER={/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so};SERVER=10.0.0.5;PORT=1433;"
           "DATABASE=GUMRUKDB;UID=zorir;PWD={gizli};TDS_Version=7.3;ClientCharset=UTF-8;"
           "PacketSize=4096;Encryption=require;APP=ZorirEderer;WSID=ZORIREDERER"
        << "";
    // An empty password is still written as {}.
    QTest::newRow("FreeTDS, empty password")
        << "srv" << 0 << "" << false << false << ""
        << ""
        << "DRIVER={FreeTDS};SERVER=srv;DATABASE=GUMRUKDB;UID=zorir;PWD={};TDS_Version=7.4;"
           "ClientCharset=UTF-8;PacketSize=4096;Encryption=off;APP=ZorirEderer;WSID=ZORIREDERER"
        << "";

    // Microsoft's drivers: their keywords, the port after a comma, the packet size as an
    // attribute, and no FreeTDS keyword they would not know.
    const QString ms = QStringLiteral("SQL_ATTR_PACKET_SIZE=4096");
    // For these drivers the TDS version is ignored and the packet size moves to the connect
    // options; without encryption, TrustServerCertificate is not written.
    QTest::newRow("Driver 18, instance, no encryption")
        << "sql01\\GUMRUK" << 0 << "a;b}c=d{" << false << false << "ODBC Driver 18 for SQL Server"
        << "7.3"
        << "Driver={ODBC Driver 18 for SQL Server};Server=sql01\\GUMRUK;Database=GUMRUKDB;"
           "UID=zorir;PWD={a;b}}c=d{};Encrypt=no;AutoTranslate=yes;APP=ZorirEderer;"
           "WSID=ZORIREDERER"
        << ms;
    // The port follows the server after a comma, and encryption without trust writes
    // TrustServerCertificate=no.
    QTest::newRow("Driver 17, port, encryption checks the certificate")
        << "10.0.0.5" << 1433 << "gizli" << true << false << "ODBC Driver 17 for SQL Server"
        << ""
        << "Driver={ODBC Driver 17 for SQL Server};Server=10.0.0.5,1433;Database=GUMRUKDB;"
           "UID=zorir;PWD={gizli};Encrypt=yes;TrustServerCertificate=no;AutoTranslate=yes;"
           "APP=ZorirEderer;WSID=ZORIREDERER"
        << ms;
    QTest::newRow("Driver 18, encryption with the server's own certificate")
        << "sql01" << 0 << "gizli" << true << true << "ODBC Driver 18 for SQL Server"
        << ""
        << "Driver={ODBC Driver 18 for SQL Server};Server=sql01;Database=GUMRUKDB;UID=zorir;"
           "PWD={gizli};Encrypt=yes;TrustServerCertificate=yes;AutoTranslate=yes;"
           "APP=ZorirEderer;WSID=ZORIREDERER"
        << ms;
    // Trust is set but encryption is off, so no certificate setting appears.
    QTest::newRow("Native Client, no certificate setting without encryption")
        << "sql01" << 1500 << "" << false << true << "SQL Server Native Client 11.0"
        << ""
        << "Driver={SQL Server Native Client 11.0};Server=sql01,1500;Database=GUMRUKDB;UID=zorir;"
           "PWD={};Encrypt=no;AutoTranslate=yes;APP=ZorirEderer;WSID=ZORIREDERER"
        << ms;
    QTest::newRow("Windows' own SQL Server driver")
        << "sql01" << 0 << "x" << false << false << "SQL Server"
        << ""
        << "Driver={SQL Server};Server=sql01;Database=GUMRUKDB;UID=zorir;PWD={x};Encrypt=no;"
           "AutoTranslate=yes;APP=ZorirEderer;WSID=ZORIREDERER"
        << ms;
    // A library path of this driver family keeps its keywords, as a driver name would.
    QTest::newRow("Driver 18 given by its library")
        << "sql01" << 0 << "x" << false << false
        << "/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1"
        << ""
        << "Driver={/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1};Server=sql01;"
           "Database=GUMRUKDB;UID=zorir;PWD={x};Encrypt=no;AutoTranslate=yes;APP=ZorirEderer;"
           "WSID=ZORIREDERER"
        << ms;
}

void TestSchemaUpgrade::sqlServerConnectionString() {
    QFETCH(QString, server);
    QFETCH(int, port);
    QFETCH(QString, password);
    QFETCH(bool, encrypted);
    QFETCH(bool, trustCertificate);
    QFETCH(QString, driver);
    QFETCH(QString, tds);
    QFETCH(QString, expected);
    QFETCH(QString, options);
    DatabaseConfig c;
    c.driver = QStringLiteral("mssql");
    c.server = server;
    c.port = port;
    c.database = QStringLiteral("GUMRUKDB");
    c.user = QStringLiteral("zorir");
    c.password = password;
    c.encrypt = encrypted;
    c.trustServerCertificate = trustCertificate;
    c.odbcDriver = driver;
    c.tdsVersion = tds;
    // The string and the connect options are checked separately.
    QCOMPARE(MsSqlDialect::connectionString(c), expected);
    QCOMPARE(MsSqlDialect::connectOptions(c), options);
}

void TestSchemaUpgrade::sqlServerConnectionFromSettingsFile_data() {
    QTest::addColumn<QString>("ini");  // the [database] section after driver=mssql
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("options");
    // A quoted value keeps its semicolon: "p;w" becomes {p;w}, and the port is joined to the
    // instance name with a comma.
    QTest::newRow("Microsoft driver named in the file")
        << "server=sql01\\GUMRUK\nport=1433\ndatabase=GUMRUKDB\nuser=zorir\npassword=\"p;w\"\n"
           "odbc_driver=ODBC Driver 18 for SQL Server\nencrypt=true\n"
           "trust_server_certificate=true\n"
        << "Driver={ODBC Driver 18 for SQL Server};Server=sql01\\GUMRUK,1433;Database=GUMRUKDB;"
           "UID=zorir;PWD={p;w};Encrypt=yes;TrustServerCertificate=yes;AutoTranslate=yes;"
           "APP=ZorirEderer;WSID=ZORIREDERER"
        << "SQL_ATTR_PACKET_SIZE=4096";
    QTest::newRow("FreeTDS named in the file")
        << "server=sql01\ndatabase=GUMRUKDB\nuser=zorir\npassword=pw\nodbc_driver=FreeTDS\n"
           "tds_version=7.2\n"
        << "DRIVER={FreeTDS};SERVER=sql01;DATABASE=GUMRUKDB;UID=zorir;PWD={pw};TDS_Version=7.2;"
           "ClientCharset=UTF-8;PacketSize=4096;Encryption=off;APP=ZorirEderer;WSID=ZORIREDERER"
        << "";
}

void TestSchemaUpgrade::sqlServerConnectionFromSettingsFile() {
    QFETCH(QString, ini);
    QFETCH(QString, expected);
    QFETCH(QString, options);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("zorirederer.ini"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The section header and driver line come first, then the row's settings.
        f.write(("[database]\ndriver=mssql\n" + ini).toUtf8());
    }
    const Result<AppConfig> loaded = AppConfig::load(file);
    QVERIFY2(loaded.ok(), qPrintable(loaded.ok() ? QString() : loaded.error().text()));
    const AppConfig& cfg = loaded.value();

    // What the connection is opened with, as the data module sets it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("ayar"));
    MsSqlDialect().configureConnection(db, cfg.database);
    QCOMPARE(db.databaseName(), expected);
    QCOMPARE(db.connectOptions(), options);
    // The handle is released before removeDatabase, because Qt warns when a connection is removed
    // while still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("ayar"));
}

void TestSchemaUpgrade::connectionTextsReadAsWritten_data() {
    QTest::addColumn<QByteArray>("row");  // one line of the [database] section
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << QByteArray("password=Gizli123") << "Gizli123";
    QTest::newRow("comma") << QByteArray("password=a,b,c") << "a,b,c";
    // Single backslashes are kept as written, while a doubled backslash gives one.
    QTest::newRow("backslash") << QByteArray("password=ab\\cd\\n") << "ab\\cd\\n";
    QTest::newRow("doubled backslash gives one") << QByteArray("password=ab\\\\cd") << "ab\\cd";
    // A semicolon after blanks starts a comment, and the blanks before it are dropped.
    QTest::newRow("comment after the value")
        << QByteArray("password=gizli   ; the login's password") << "gizli";
    // Inside quotes, semicolons, commas and blanks are kept; the comment after the closing quote
    // is dropped.
    QTest::newRow("semicolon in quotes") << QByteArray("password=\"a;b, c\"  ; yorum") << "a;b, c";
    // \" inside quotes gives a quote character.
    QTest::newRow("quote in quotes") << QByteArray("password=\"a\\\"b\"") << "a\"b";
    QTest::newRow("Turkish letters") << QByteArray("password=Şİfre_ğüç") << "Şİfre_ğüç";
    QTest::newRow("empty") << QByteArray("password=") << "";
    // A tab or blank before a semicolon inside quotes is part of the value.
    QTest::newRow("blank before semicolon in quotes")
        << QByteArray("password=\"a ;b\t;c\"  ; yorum") << "a ;b\t;c";
    // Blanks before the key and around = are trimmed.
    QTest::newRow("indented key") << QByteArray("   password = gizli") << "gizli";
}

void TestSchemaUpgrade::connectionTextsReadAsWritten() {
    QFETCH(QByteArray, row);
    QFETCH(QString, password);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("zorirederer.ini"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written as Windows' Notepad may save it: byte-order mark and CR LF.
        f.write("\xEF\xBB\xBF[database]\r\ndriver=mssql\r\nserver=SUNUCU\\SQLEXPRESS\r\n" + row +
                "\r\nuser=zorir\r\n[mail]\r\npassword=baska\r\n");
    }
    const Result<AppConfig> loaded = AppConfig::load(file);
    QVERIFY2(loaded.ok(), qPrintable(loaded.ok() ? QString() : loaded.error().text()));
    const AppConfig& cfg = loaded.value();
    QCOMPARE(cfg.database.password, password);
    QCOMPARE(cfg.database.server, QStringLiteral("SUNUCU\\SQLEXPRESS"));
    QCOMPARE(cfg.database.user, QStringLiteral("zorir"));
    QCOMPARE(cfg.database.driver, QStringLiteral("mssql"));
}

// Another program is upgrading the same database (it holds the upgrade lock): this start waits
// for it, and when that takes longer than its time-out it says so and changes nothing, rather
// than racing the other to the same columns. Once the lock is free, the upgrade runs in full.
void TestSchemaUpgrade::upgradeWaitsForAnotherOne() {
    QFETCH(QString, db);
    const auto kind = TestDatabase::kindFromName(db);
    ZR_REQUIRE_DB(kind);
    TestDatabase tdb(kind);
    // This connection stands for the other program: it builds the schema and holds the upgrade
    // lock.
    auto other = tdb.connectOnly();
    QVERIFY(other);
    StandInSchema::build(*other);

    // On SQLite the lock is a byte lock on the database file; on PostgreSQL it is an advisory lock
    // held by the other session with the shared key.
    std::unique_ptr<OsFileByteLock> fileLock;
    if (kind == TestDatabase::Kind::Sqlite) {
        fileLock =
            std::make_unique<OsFileByteLock>(tdb.config().path, OsFileByteLock::kUpgradeByte);
        QVERIFY(fileLock->tryLock());
    } else {
        other->readAll(
            QStringLiteral("SELECT pg_advisory_lock(%1)").arg(PostgresDialect::kUpgradeLockKey));
    }
    DatabaseConfig cfg = tdb.config();
    // A one-second wait, which the message reports as "1 saniyedir".
    cfg.upgradeLockTimeout = 1;
    TDM1 waiting;
    const TDM1::CreateResult result = waiting.DataModuleCreate(cfg);
    QVERIFY(result.connected);
    QCOMPARE(result.upgradeError,
             QStringLiteral("Şema yükseltmesi başlatılamadı: veritabanını 1 saniyedir başka bir "
                            "program yükseltiyor."));
    // No column was added and no table created while the lock was held.
    QVERIFY(!hasColumn(*other, QStringLiteral("KALEMLER"), QStringLiteral("GIKALEMID")));
    QVERIFY(!tableExists(*other, QStringLiteral("MESAJAYAR")));

    // The lock is released the same way it was taken.
    if (fileLock)
        fileLock->unlock();
    else
        other->readAll(
            QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(PostgresDialect::kUpgradeLockKey));
    // With the lock free, a new start upgrades fully and records exactly one identity row.
    const TDM1::CreateResult second = TDM1().DataModuleCreate(cfg);
    QCOMPARE(second.upgradeError, QString());
    QVERIFY(hasColumn(*other, QStringLiteral("KALEMLER"), QStringLiteral("GIKALEMID")));
    QCOMPARE(other->readAll(QStringLiteral("SELECT KIMLIK FROM VERITABANIKIMLIK")).size(), 1);
}

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "test_schema_upgrade.moc"
