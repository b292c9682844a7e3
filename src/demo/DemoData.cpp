/*
 * Fills the customs-declaration database with sample data. loadSample writes a small fixed set
 * whose dates are placed around a given day, and generate writes a seeded random set of any size.
 * Both first gather every row in memory in a Collector, with one list per table. They then call
 * write, which opens one transaction, feeds each list to its TableWriter and sets the notice flag
 * in SABITLER. TableWriter turns rows into multi-row INSERT statements with reused prepared
 * queries, and for identity-keyed tables runs the dialect's statements around the inserts. A
 * failed prepare or insert throws DatabaseError, and write rolls the whole transaction back.
 */
#include "demo/DemoData.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTime>
#include <cmath>
#include <optional>

#include "data/DataModule.h"

namespace DemoData {

namespace {

// Writes the rows of one table with their own key values: many rows per statement, one
// prepared statement reused, so that large sets load in seconds. The identity counter is moved
// past the written keys at the end, so rows added later without a key do not collide.
class TableWriter {
public:
    // withIdentity: the first column is the table's identity column.
    TableWriter(const TDM1& dm, QString table, QStringList columns, bool withIdentity = true)
        : dm_(dm), table_(std::move(table)), columns_(std::move(columns)), withIdentity_(withIdentity) {}

    // Rows are only queued here. A statement runs as soon as the queue holds exactly one full
    // batch, so the queue never grows past rowsPerStatement and only finish can leave a shorter
    // remainder. Values must follow the column order given to the constructor, because binding is
    // positional.
    void add(QVariantList row) {
        Q_ASSERT(row.size() == columns_.size());
        pending_ << row;
        if (pending_.size() == rowsPerStatement()) flush();
    }

    // Writes what is left and moves the identity counter (of the first column) past it.
    void finish() {
        const SqlDialect& d = dm_.dialect();
        // finish must be called once after the last add; without it the remainder stays unwritten
        // and neither the identity-off nor the counter statement runs.
        if (!pending_.isEmpty()) flush();
        // Nothing runs when no row was written or the table has no identity column, so an empty
        // table costs no statements.
        if (written_ && withIdentity_) {
            run(d.identityInsertOffStatement(table_));
            // The counter statement is built from the first column, so an identity-keyed writer
            // must list its key first. It goes through readAll rather than exec, and its result is
            // discarded; an empty string from the dialect means nothing is run.
            const QString counter = d.identityCounterStatement(table_, columns_.first());
            if (!counter.isEmpty()) dm_.readAll(counter);
        }
    }

private:
    // Rows per statement is 900 divided by the column count, at least 1. Two-column code tables
    // get 450 rows per statement, the 12-column DOSYALAR gets 75 and the 15-column EPOSTAQUE gets
    // 60, so a statement never binds more than 900 values.
    int rowsPerStatement() const { return qMax(1, 900 / int(columns_.size())); }

    // Dialect statements a database does not need come back empty and are skipped here, so callers
    // need not check.
    void run(const QString& sql) {
        if (!sql.isEmpty()) dm_.exec(sql);
    }

    void flush() {
        const SqlDialect& d = dm_.dialect();
        // The identity-on statement runs once per writer, before its first insert, because
        // written_ is set right after; the matching off statement runs in finish.
        if (!written_ && withIdentity_) run(d.identityInsertOnStatement(table_));
        written_ = true;
        // Full batches share one prepared statement; the last, shorter one gets its own.
        const bool fullBatch = pending_.size() == rowsPerStatement();
        // Every full batch has the same placeholder text, so fullBatch_ is prepared on first use
        // and afterwards only rebound. A short batch always builds and prepares a fresh query in
        // lastBatch_, since its row count can differ.
        std::optional<QSqlQuery>& prepared = fullBatch ? fullBatch_ : lastBatch_;
        // emplace replaces any earlier query in the chosen slot with a new one on the module's
        // connection.
        if (!prepared || !fullBatch) {
            prepared.emplace(dm_.connection());
            QSqlQuery& q = *prepared;
            // One row's placeholder group, e.g. "(?,?)" for two columns. It is repeated once per
            // pending row and comma-joined, so a full code-table batch yields 450 groups and 900
            // placeholders.
            const QString placeholders = QLatin1Char('(') +
                                   QStringList(columns_.size(), QStringLiteral("?")).join(',') +
                                   QLatin1Char(')');
            const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                    .arg(table_, columns_.join(QLatin1Char(',')),
                                         QStringList(pending_.size(), placeholders).join(','));
            // A failed prepare throws before anything is bound, leaving the pending rows queued.
            if (!q.prepare(sql)) fail(q);
        }
        QSqlQuery& q = *prepared;
        int i = 0;
        // Values are bound by a running index across rows, so row k's column j lands at k *
        // columnCount + j; with two columns the second row's name is index 3. Each value first
        // passes through the dialect's boundValue.
        for (const QVariantList& row : std::as_const(pending_))
            for (const QVariant& v : row) q.bindValue(i++, d.boundValue(v));
        // A failed exec throws with the driver's error text, and pending_ is then not cleared.
        if (!q.exec()) fail(q);
        // Clearing lets add start the next batch at bind index 0.
        pending_.clear();
    }

    // The Turkish message names the table and the driver's error text; write catches the
    // exception, rolls back and rethrows it.
    [[noreturn]] void fail(const QSqlQuery& q) {
        throw DatabaseError(
            QStringLiteral("Veritabanı hatası: %1 tablosuna örnek veri yazılamadı: %2")
                .arg(table_, q.lastError().text()));
    }

    // Held by reference: the TDM1 must outlive the writer.
    const TDM1& dm_;
    QString table_;
    QStringList columns_;
    // Rows queued since the last statement; never more than one batch.
    QList<QVariantList> pending_;
    // Optional so that a QSqlQuery is created on the connection only when a batch of that shape is
    // first written.
    std::optional<QSqlQuery> fullBatch_;
    std::optional<QSqlQuery> lastBatch_;
    // False for the code tables, which take codes as keys, so no identity statements run for them.
    bool withIdentity_;
    // Set by the first flush; decides the one-time identity-on statement and whether finish does
    // the identity work.
    bool written_ = false;
};

// Builds a local date-time on day d, at midnight unless a time is given; every date column is
// filled through it.
QDateTime atDay(const QDate& d, QTime time = QTime(0, 0)) {
    return QDateTime(d, time);
}

// One writer per table, in an order that the foreign key of GECICIALTERNATIF accepts.
struct Writers {
    // Customs, country and unit pass false because they are keyed by codes. Every other writer
    // lists its identity key first, as finish requires. Constructing Writers runs no SQL.
    explicit Writers(const TDM1& dm)
        : customs(dm, "GUMRUKLER", {"KODU", "ADI"}, false),
          country(dm, "ULKELER", {"KODU", "ADI"}, false),
          unit(dm, "OLCUBIRIMLERI", {"KODU", "ADI"}, false),
          user(dm, "KULLANICI", {"KULLANICIID", "LOGONADI", "ADISOYADI", "EPOSTA", "CEPTEL"}),
          address(dm, "ADRES",
                {"ADRESID", "ADI", "VERGINO", "ADRES", "SEHIR", "ILGILIEPOSTA", "ILGILICEPTEL"}),
          file(dm, "DOSYALAR",
                {"DOSYAID", "DOSYAYIL", "DOSYANO", "ALICIADRESID", "GONDERICIADRESID", "TESCILNO",
                 "TESCILTARIHI", "REJIMKODU", "GONDERILENGUMRUKKODU", "BEYANNAMEOLUSTURAN",
                 "BEYANNAMETESCILALAN", "BEYANNAMEIPTAL"}),
          item(dm, "KALEMLER",
                {"KALEMID", "DOSYAID", "KALEMSIRANO", "GTIP", "TICARITANIMI", "BRUTAGIRLIK",
                 "NETAGIRLIK", "FATURATUTARI", "FATURADK", "MIKTAR31", "OLCUBIRIMI31",
                 "MENSEIULKEKODU", "GIKALEMID"}),
          temporary(dm, "GECICI",
                 {"GECICIID", "DOSYAID", "IZINTAKIPNO", "IZINTAKIPTARIHI", "SUREBITISTARIHI",
                  "EKSUREBITISTARIHI", "KAPATILDI"}),
          alternative(dm, "GECICIALTERNATIF",
                     {"GECICIALTERNATIFID", "KALEMID", "GONDERILENGUMRUKKODU", "TESCILNO",
                      "TESCILTARIHI", "MIKTAR31", "OLCUBIRIMI31", "FATURATUTARI", "FATURADK",
                      "NETAGIRLIK", "TICARITANIMI"}),
          plan(dm, "MESAJPLAN",
               {"MESAJPLANID", "KONUTURU", "KACGUNKALA", "MESAJTIPI", "DOSYAYIOLUSTURANAGONDER",
                "DOSYAYITESCILEDENEGONDER", "YONETICIYEGONDER", "MUSTERIYEGONDER"}),
          queue(dm, "EPOSTAQUE",
                 {"EPOSTAQUEID", "DOSYAID", "KIMEGIDECEK", "KONUTURU", "MESAJTIPI", "KONU", "MESAJ",
                  "EKI1", "EKI1ADI", "EKI2", "EKI2ADI", "EKI3", "EKI3ADI", "EKLEMEZAMANI",
                  "KULLANICIID"}) {}

    TableWriter customs, country, unit, user, address, file, item, temporary, alternative, plan,
        queue;
};

// A table is written whole before the next one starts (SQL Server lets only one table at a time
// take its own identity values), so the rows are collected first.
class Collector {
public:
    // Filling the lists touches no database; the module is used only by write.
    explicit Collector(const TDM1& dm) : dm_(dm) {}
    // One list per table, each row in the column order of the matching writer in Writers.
    // loadSample and generate append to these with their keys included.
    QList<QVariantList> customs, country, unit, user, address, file, item, temporary, alternative,
        plan, queue;

    // A fresh Writers is built on each call, so batch and identity state start clean.
    void write() {
        Writers y(dm_);
        // Pairs each writer with its list in write order. Rows that others refer to by id come
        // first: ADRES before DOSYALAR, DOSYALAR before KALEMLER, and KALEMLER before
        // GECICIALTERNATIF.
        const QList<QPair<TableWriter*, QList<QVariantList>*>> order{
            {&y.customs, &customs},       {&y.country, &country},     {&y.unit, &unit},
            {&y.user, &user}, {&y.address, &address},   {&y.file, &file},
            {&y.item, &item},         {&y.temporary, &temporary}, {&y.alternative, &alternative},
            {&y.plan, &plan},           {&y.queue, &queue}};
        for (const auto& [writer, rows] : order) {
            for (const QVariantList& s : std::as_const(*rows)) writer->add(s);
            // finish is called even for an empty list; it then runs nothing and the next table
            // starts.
            writer->finish();
        }
    }

private:
    const TDM1& dm_;
};

// Writes everything in one transaction and turns the deadline notices on in SABITLER.
void write(const TDM1& dm, Collector& t) {
    // Every table and the SABITLER change share this transaction, so a failure anywhere leaves
    // none of the sample rows behind.
    dm.transaction();
    try {
        t.write();
        // SABITLER gets a row with a sample firm name only when it has none, so the following
        // UPDATE has a row to set.
        if (dm.readAll(QStringLiteral("SELECT SABITID FROM SABITLER")).isEmpty())
            dm.exec(QStringLiteral("INSERT INTO SABITLER (FIRMAADI) VALUES (?)"),
                    {QStringLiteral("Örnek Gümrük Müşavirliği Ltd. Şti.")});
        // Sets the flag on every SABITLER row, not only on one inserted here.
        dm.exec(QStringLiteral("UPDATE SABITLER SET GECICIMAILGONDERIMACIK = 1"));
        dm.commit();
    } catch (...) {
        // Any exception, DatabaseError from a writer included, rolls back and is rethrown
        // unchanged.
        dm.rollback();
        throw;
    }
}

// Fills the three code tables shared by both loaders. Every customs office, country and unit code
// that generate picks from kCustomsOffices, kCountries and kProducts is written here, and so is
// TR, the origin used for exports.
void codeTables(Collector& t) {
    const QList<QPair<const char*, const char*>> customsOffices{
        {"340100", "İstanbul Gümrük Müdürlüğü"}, {"341700", "Halkalı Gümrük Müdürlüğü"},
        {"060100", "Ankara Gümrük Müdürlüğü"},   {"350100", "İzmir Gümrük Müdürlüğü"},
        {"160100", "Bursa Gümrük Müdürlüğü"},    {"330100", "Mersin Gümrük Müdürlüğü"},
        {"410100", "Kocaeli Gümrük Müdürlüğü"},  {"270100", "Gaziantep Gümrük Müdürlüğü"}};
    // fromUtf8 keeps the Turkish letters in the names intact.
    for (const auto& [k, a] : customsOffices)
        t.customs << QVariantList{QString::fromUtf8(k), QString::fromUtf8(a)};
    const QList<QPair<const char*, const char*>> countries{
        {"TR", "TÜRKİYE"},  {"DE", "ALMANYA"},    {"IT", "İTALYA"},           {"FR", "FRANSA"},
        {"CN", "ÇİN"},      {"US", "ABD"},        {"GB", "BİRLEŞİK KRALLIK"}, {"ES", "İSPANYA"},
        {"NL", "HOLLANDA"}, {"KR", "GÜNEY KORE"}, {"JP", "JAPONYA"},          {"IR", "İRAN"}};
    for (const auto& [k, a] : countries)
        t.country << QVariantList{QString::fromUtf8(k), QString::fromUtf8(a)};
    const QList<QPair<const char*, const char*>> units{
        {"KGM", "Kilogram"}, {"C62", "Adet"},  {"MTR", "Metre"}, {"MTK", "Metrekare"},
        {"LTR", "Litre"},    {"SET", "Takım"}, {"PR", "Çift"}};
    for (const auto& [k, a] : units)
        t.unit << QVariantList{QString::fromUtf8(k), QString::fromUtf8(a)};
}

// Builds one MESAJPLAN row with KONUTURU 0, KACGUNKALA set to day, MESAJTIPI 1 and all four
// recipient flags 1. A negative day such as -3 is stored as is.
QVariantList planRow(int id, int day) {
    return {id, 0, day, 1, 1, 1, 1, 1};
}

double round2(double d) {
    return qRound64(d * 100.0) / 100.0;
}

}  // namespace

// Keys are fixed small numbers, so references are written by hand: KALEMLER.DOSYAID, GIKALEMID and
// GECICIALTERNATIF.KALEMID must name rows defined below. Dates are offsets from today, so the
// deadline cases hold on whatever day the sample is loaded.
void loadSample(const TDM1& dm, QDate today) {
    Collector t(dm);
    codeTables(t);
    // User 1 is the administrator; users 2 and 3 appear below as creators and registrars of the
    // files.
    t.user << QVariantList{1, QStringLiteral("YONETICI"), QStringLiteral("Sistem Yöneticisi"),
                                QStringLiteral("yonetici@ornekmusavirlik.com.tr"),
                                QStringLiteral("05321112233")}
                << QVariantList{2, QStringLiteral("AYILMAZ"), QStringLiteral("Ayşe Yılmaz"),
                                QStringLiteral("ayse.yilmaz@ornekmusavirlik.com.tr"),
                                QStringLiteral("05332223344")}
                << QVariantList{3, QStringLiteral("MDEMIR"), QStringLiteral("Mehmet Demir"),
                                QStringLiteral("mehmet.demir@ornekmusavirlik.com.tr"),
                                QStringLiteral("05443334455")};
    // Addresses 1 to 3 have a tax number and phone. Addresses 4 and 5 leave both empty and serve
    // as the foreign side of the files.
    t.address << QVariantList{1,
                            QStringLiteral("Anadolu Tekstil San. ve Tic. A.Ş."),
                            QStringLiteral("0680012345"),
                            QStringLiteral("Organize Sanayi Bölgesi 3. Cadde No:12"),
                            QStringLiteral("Bursa"),
                            QStringLiteral("ithalat@anadolutekstil.com.tr"),
                            QStringLiteral("02242223344")}
            << QVariantList{2,
                            QStringLiteral("Ege Makine İmalat Ltd. Şti."),
                            QStringLiteral("3250098765"),
                            QStringLiteral("Atatürk Bulvarı No:45"),
                            QStringLiteral("İzmir"),
                            QStringLiteral("dis.ticaret@egemakine.com.tr"),
                            QStringLiteral("02323334455")}
            << QVariantList{3,
                            QStringLiteral("Karadeniz Fındık İhracat A.Ş."),
                            QStringLiteral("5110054321"),
                            QStringLiteral("Liman Yolu No:7"),
                            QStringLiteral("Giresun"),
                            QStringLiteral("ihracat@karadenizfindik.com.tr"),
                            QStringLiteral("04542124455")}
            << QVariantList{4,
                            QStringLiteral("Müller Maschinenbau GmbH"),
                            QString(),
                            QStringLiteral("Industriestraße 5"),
                            QStringLiteral("Stuttgart"),
                            QStringLiteral("export@mueller-maschinenbau.de"),
                            QString()}
            << QVariantList{5,
                            QStringLiteral("Milano Tessuti S.p.A."),
                            QString(),
                            QStringLiteral("Via Roma 18"),
                            QStringLiteral("Milano"),
                            QStringLiteral("sales@milanotessuti.it"),
                            QString()};

    // Every sample file gets today's year as DOSYAYIL.
    const int year = today.year();
    // The last two digits of the year, zero-padded: a year ending in 07 gives "07", not "7".
    const QString yearDigits = QString::number(year % 100).rightJustified(2, QLatin1Char('0'));
    // Concatenates year digits, customs code, kind and a six-digit sequence. With yearDigits "07",
    // ("341700", "IM", 1201) gives "07341700IM001201".
    auto registrationNo = [&](const char* customs, const char* kind, int no) {
        return yearDigits + QString::fromLatin1(customs) + QString::fromLatin1(kind) +
               QString::number(no).rightJustified(6, QLatin1Char('0'));
    };
    // Appends a DOSYALAR row whose DOSYANO is 1000 + id. TESCILTARIHI is null when no registration
    // number is given and otherwise the date at 10:15. registeredBy 0 marks a file nobody
    // registered.
    auto file = [&](int id, int consignee, int consignor, const QString& tescilNo, QDate date,
                     const char* regime, const char* customs, int createdBy, int registeredBy,
                     int cancelled) {
        t.file << QVariantList{
            id,
            year,
            1000 + id,
            consignee,
            consignor,
            tescilNo,
            tescilNo.isEmpty() ? QVariant() : QVariant(atDay(date, QTime(10, 15))),
            QString::fromLatin1(regime),
            QString::fromLatin1(customs),
            createdBy,
            registeredBy,
            cancelled};
    };
    // Appends a KALEMLER row; the parameters come in a different order from the columns. Gross
    // weight is net times 1.08, rounded, so 9200 net gives 9936. closedItem fills GIKALEMID with
    // the id of the temporary item this line closes, or null for an original line.
    auto item = [&](int id, int dosyaId, int order, const char* hsCode, const char* description,
                     double quantity, const char* unit, double amount, const char* currency, double net,
                     const char* origin, QVariant closedItem) {
        t.item << QVariantList{id,
                                dosyaId,
                                order,
                                QString::fromLatin1(hsCode),
                                QString::fromUtf8(description),
                                round2(net * 1.08),
                                net,
                                amount,
                                QString::fromLatin1(currency),
                                quantity,
                                QString::fromLatin1(unit),
                                QString::fromLatin1(origin),
                                closedItem};
    };

    // Temporary imports (53..): the consignee is the firm. Due today, and in 7 days through an
    // extension that replaced an end date already past.
    file(1, 1, 5, registrationNo("341700", "IM", 1201), today.addMonths(-6), "5300", "341700", 2, 2, 0);
    // Items 1 and 2 are the lines of file 1; later closings and alternatives refer to them by
    // these ids.
    item(1, 1, 1, "845140000000", "Dokuma makinesi, elektronik kontrollü", 4, "C62", 180000, "EUR",
          9200, "IT", {});
    item(2, 1, 2, "847330000000", "Dokuma makinesi yedek parçaları", 250, "KGM", 12500.50, "EUR",
          250, "IT", {});
    // GECICI columns run id, file, permit number, permit date, end date, extended end date and
    // closed flag; this row ends today with no extension.
    t.temporary << QVariantList{
        1, 1, QStringLiteral("GI2024-0001"), atDay(today.addMonths(-6)), atDay(today), QVariant(), 0};

    file(2, 2, 4, registrationNo("350100", "IM", 877), today.addMonths(-12), "5300", "350100", 3, 2, 0);
    item(3, 2, 1, "845891000000", "CNC torna tezgahı (tamir amaçlı)", 1, "C62", 95000, "EUR", 4800,
          "DE", {});
    t.temporary << QVariantList{2,
                             2,
                             QStringLiteral("GI2024-0002"),
                             atDay(today.addMonths(-12)),
                             atDay(today.addDays(-10)),
                             atDay(today.addDays(7)),
                             0};

    // Temporary exports (21.., 23..): the consignor is the firm. Three days overdue, and one far
    // from its end that no plan row names.
    file(3, 5, 3, registrationNo("270100", "EX", 455), today.addMonths(-3), "2100", "270100", 2, 3, 0);
    item(4, 3, 1, "080222000000", "Kabuksuz fındık içi (işlenmek üzere)", 20000, "KGM", 130000,
          "USD", 20000, "TR", {});
    item(5, 3, 2, "080221000000", "Kabuklu fındık", 5000, "KGM", 17500, "USD", 5000, "TR", {});
    t.temporary << QVariantList{3,
                             3,
                             QStringLiteral("GH2024-0003"),
                             atDay(today.addMonths(-3)),
                             atDay(today.addDays(-3)),
                             QVariant(),
                             0};

    file(4, 5, 1, registrationNo("160100", "EX", 990), today.addMonths(-1), "2300", "160100", 3, 3, 0);
    item(6, 4, 1, "520812000000", "Pamuklu dokuma kumaş (fason boyama)", 12000, "MTR", 48000,
          "EUR", 3100, "TR", {});
    t.temporary << QVariantList{4,
                             4,
                             QStringLiteral("GH2024-0004"),
                             atDay(today.addMonths(-1)),
                             atDay(today.addDays(40)),
                             QVariant(),
                             0};

    // A record closed by the customs program: never selected, although due today.
    file(5, 2, 4, registrationNo("350100", "IM", 501), today.addMonths(-8), "5300", "350100", 2, 2, 0);
    item(7, 5, 1, "841899000000", "Soğutma ünitesi", 2, "C62", 22000, "EUR", 900, "DE", {});
    // KAPATILDI is 1 here, the only closed GECICI row in the sample.
    t.temporary << QVariantList{
        5, 5, QStringLiteral("GI2024-0005"), atDay(today.addMonths(-8)), atDay(today), QVariant(), 1};

    // Closing declarations. Re-export of part of declaration 1's first item (registered), a
    // cancelled one that must not count, and for the export a registered re-import and one
    // not yet registered.
    file(6, 4, 1, registrationNo("341700", "EX", 1450), today.addMonths(-2), "3153", "341700", 2, 2, 0);
    // GIKALEMID 1 ties this line to item 1 of file 1 and takes one of its four machines.
    item(8, 6, 1, "845140000000", "Dokuma makinesi, elektronik kontrollü", 1, "C62", 45000, "EUR",
          2300, "IT", 1);
    // File 7 passes 1 as its last argument, the cancelled flag; its item 9 also points at item 1
    // and takes two more machines.
    file(7, 4, 1, registrationNo("341700", "EX", 1460), today.addMonths(-1), "3153", "341700", 2, 2, 1);
    item(9, 7, 1, "845140000000", "Dokuma makinesi, elektronik kontrollü", 2, "C62", 90000, "EUR",
          4600, "IT", 1);
    // Items 10 and 11 point at items 4 and 5, the two lines of export file 3.
    file(8, 3, 5, registrationNo("270100", "IM", 610), today.addMonths(-1), "6121", "270100", 3, 3, 0);
    item(10, 8, 1, "080222000000", "Kabuksuz fındık içi", 8000, "KGM", 52000, "USD", 8000, "TR",
          4);
    // With no registration number, TESCILTARIHI stays null and registeredBy is 0; the file is
    // dated today.
    file(9, 3, 5, QString(), today, "6121", "270100", 3, 0, 0);
    item(11, 9, 1, "080221000000", "Kabuklu fındık", 1000, "KGM", 3500, "USD", 1000, "TR", 5);

    // Alternative closings recorded by hand.
    t.alternative << QVariantList{1,
                                 2,
                                 QStringLiteral("350100"),
                                 registrationNo("350100", "EX", 77),
                                 atDay(today.addMonths(-1)),
                                 100,
                                 QStringLiteral("KGM"),
                                 5000.25,
                                 QStringLiteral("EUR"),
                                 100,
                                 QStringLiteral("Yedek parça (başka beyanname ile ihraç)")}
                 << QVariantList{2,
                                 5,
                                 QStringLiteral("270100"),
                                 registrationNo("270100", "EX", 702),
                                 atDay(today.addDays(-20)),
                                 1500,
                                 QStringLiteral("KGM"),
                                 5250,
                                 QStringLiteral("USD"),
                                 1500,
                                 QStringLiteral("Kabuklu fındık")};

    // Three plan rows, ids 1 to 3, with KACGUNKALA 7, 0 and -3.
    t.plan << planRow(1, 7) << planRow(2, 0) << planRow(3, -3);

    // Queued rows are stamped today at 08:30, 08:40 and 08:50 via addSecs 600 and 1200.
    const QDateTime queuedAt = atDay(today, QTime(8, 30));
    // Attachments sit in EKI1 to EKI3 as inline text, each with a file name beside it; an unused
    // slot has a null body and an empty name. The second row lists two recipients in one
    // comma-separated KIMEGIDECEK, and the last column is a user id.
    t.queue
        << QVariantList{1,
                        1,
                        QStringLiteral("ithalat@anadolutekstil.com.tr"),
                        1,
                        1,
                        QStringLiteral("Beyanname tescil bilgisi"),
                        QStringLiteral("Sayın ilgili, beyannameniz tescil edilmiştir. İyi "
                                       "çalışmalar dileriz."),
                        QVariant(),
                        QString(),
                        QVariant(),
                        QString(),
                        QVariant(),
                        QString(),
                        queuedAt,
                        2}
        << QVariantList{2,
                        3,
                        QStringLiteral(
                            "ihracat@karadenizfindik.com.tr,ayse.yilmaz@ornekmusavirlik.com.tr"),
                        1,
                        1,
                        QStringLiteral("İhracat evrakları"),
                        QStringLiteral("Ekte fatura ve çeki listesi bilgilerinizi bulabilirsiniz."),
                        QStringLiteral("Fatura No: KF-2024-118\nTutar: 130.000,00 USD\nMal: "
                                       "Kabuksuz fındık içi\n"),
                        QStringLiteral("fatura.txt"),
                        QStringLiteral("Koli;Ağırlık (kg)\n1-400;20000\n"),
                        QStringLiteral("çeki listesi.csv"),
                        QVariant(),
                        QString(),
                        queuedAt.addSecs(600),
                        2}
        << QVariantList{
               3,
               2,
               QStringLiteral("dis.ticaret@egemakine.com.tr"),
               1,
               1,
               QStringLiteral("Süre uzatım onayı"),
               QStringLiteral("Geçici ithalat süre uzatımı onaylanmıştır; onay yazısı ektedir."),
               QStringLiteral("<html><body><p>Süre uzatımı onaylandı.</p></body></html>"),
               QStringLiteral("onay.html"),
               QVariant(),
               QString(),
               QVariant(),
               QString(),
               queuedAt.addSecs(1200),
               3};

    // Everything above only filled memory; this call does all the writing in one transaction.
    write(dm, t);
}

namespace {
// A product template from which generate derives weights and amounts for a quantity.
struct Product {
    const char* hsCode;
    const char* description;
    const char* unit;
    double unitPrice;    // per unit, in the invoice currency
    double unitWeight;  // net kilograms per unit
};

// Every unit here (C62, KGM, MTR, SET, PR) is a unit code written by codeTables. Products weighing
// 100 kg or more per unit get small piece counts in generate.
const Product kProducts[] = {
    {"845140000000", "Dokuma makinesi", "C62", 42000, 2300},
    {"847330000000", "Makine yedek parçaları", "KGM", 48, 1},
    {"520812000000", "Pamuklu dokuma kumaş", "MTR", 4.2, 0.26},
    {"080222000000", "Kabuksuz fındık içi", "KGM", 6.5, 1},
    {"610910000000", "Pamuklu tişört", "C62", 3.8, 0.18},
    {"732690980000", "Demir çelik kalıp", "SET", 5400, 310},
    {"940360100000", "Ahşap ofis mobilyası", "C62", 220, 35},
    {"392690970000", "Plastik ambalaj kabı", "KGM", 2.9, 1},
    {"870899970000", "Otomotiv yan sanayi parçası", "KGM", 11.5, 1},
    {"640399930000", "Deri ayakkabı", "PR", 24, 0.9},
    {"850440000000", "Statik konvertör", "C62", 310, 4.2},
    {"760612000000", "Alüminyum levha", "KGM", 3.4, 1},
};

const char* const kFirstNames[] = {"Ayşe",    "Mehmet", "Fatma",   "Ali",  "Zeynep", "Mustafa", "Elif",
                              "Hüseyin", "Emine",  "İbrahim", "Şule", "Gökhan", "Özlem",   "Çağrı"};
const char* const kSurnames[] = {"Yılmaz", "Kaya",  "Demir",  "Şahin", "Çelik", "Yıldız",
                                 "Öztürk", "Aydın", "Arslan", "Doğan", "Kılıç", "Aslan"};
const char* const kFirmPrefixes[] = {"Anadolu",   "Ege",   "Marmara", "Karadeniz",
                                  "Akdeniz",   "Toros", "Uludağ",  "Boğaziçi",
                                  "Kapadokya", "Fırat", "Trakya",  "Çukurova"};
const char* const kFirmTrades[] = {"Tekstil", "Makine", "Gıda",     "Otomotiv", "Mobilya",
                                  "Plastik", "Metal",  "Elektrik", "Ambalaj",  "Deri"};
const char* const kFirmForms[] = {"San. ve Tic. A.Ş.", "Ltd. Şti.", "İthalat İhracat A.Ş."};
const char* const kCurrencies[] = {"EUR", "USD", "GBP"};
// The same codes as the customs offices written in codeTables.
const char* const kCustomsOffices[] = {"340100", "341700", "060100", "350100",
                                  "160100", "330100", "410100", "270100"};
const char* const kCountries[] = {"DE", "IT", "FR", "CN", "US", "GB", "ES", "NL", "KR", "JP"};

// bounded(N) gives an index in [0, N), so each element is equally likely. N comes from the array
// type, so only real arrays can be passed.
template <typename T, size_t N>
const T& pick(QRandomGenerator& r, const T (&array)[N]) {
    return array[r.bounded(quint32(N))];
}

// Makes a lowercase ASCII token for logins and email addresses. Each Turkish letter is replaced by
// the ASCII letter at the same position in the second string, then the text is lowercased and
// spaces are removed: "Kılıç" becomes "Kilic" and then "kilic".
QString asciiName(QString s) {
    static const QString tr = QStringLiteral("çğıöşüÇĞİÖŞÜ");
    static const QString ascii = QStringLiteral("cgiosuCGIOSU");
    for (int i = 0; i < tr.size(); ++i) s.replace(tr.at(i), ascii.at(i));
    return s.toLower().remove(QLatin1Char(' '));
}
}  // namespace

// All randomness comes from r, seeded with seed, in a fixed draw order, so the same seed, count
// and today produce the same rows. Ids count up from 1 per table without gaps, so references
// between generated rows are simply the counters' current values.
void generate(const TDM1& dm, quint32 seed, int declarationCount, QDate today) {
    QRandomGenerator r(seed);
    Collector t(dm);
    codeTables(t);
    const int year = today.year();
    const QString yearDigits = QString::number(year % 100).rightJustified(2, QLatin1Char('0'));

    // The administrator plus at least four users: 1000 declarations give 5 users and 5000 give 11.
    const int userCount = 1 + qMax(4, declarationCount / 500);
    t.user << QVariantList{1, QStringLiteral("YONETICI"), QStringLiteral("Sistem Yöneticisi"),
                                QStringLiteral("yonetici@musavirlik.com.tr"),
                                QStringLiteral("05320000000")};
    // The login is the first ASCII letter of the first name plus the ASCII surname, uppercased,
    // plus the id, so repeated name pairs still differ: "Ali Kaya" with id 4 gives "AKAYA4". The
    // phone is "053" plus eight digits, because bounded(low, high) excludes high.
    for (int id = 2; id <= userCount; ++id) {
        const QString name = QString::fromUtf8(pick(r, kFirstNames));
        const QString surname = QString::fromUtf8(pick(r, kSurnames));
        t.user << QVariantList{
            id, (asciiName(name).left(1) + asciiName(surname)).toUpper() + QString::number(id),
            name + QLatin1Char(' ') + surname,
            QStringLiteral("%1.%2%3@musavirlik.com.tr").arg(asciiName(name), asciiName(surname)).arg(id),
            QStringLiteral("053%1").arg(r.bounded(10000000, 99999999))};
    }

    // One firm per 20 declarations, at least 6. Each gets a ten-digit tax number from [1000000000,
    // 2000000000) and the same city.
    const int firmCount = qMax(6, declarationCount / 20);
    for (int id = 1; id <= firmCount; ++id) {
        const QString prefix = QString::fromUtf8(pick(r, kFirmPrefixes));
        const QString trade = QString::fromUtf8(pick(r, kFirmTrades));
        t.address << QVariantList{
            id,
            QStringLiteral("%1 %2 %3").arg(prefix, trade, QString::fromUtf8(pick(r, kFirmForms))),
            QString::number(r.bounded(1000000000, 2000000000)),
            QStringLiteral("Organize Sanayi Bölgesi %1. Cadde No:%2")
                .arg(r.bounded(1, 20))
                .arg(r.bounded(1, 200)),
            QStringLiteral("İstanbul"),
            QStringLiteral("dis.ticaret@%1%2%3.com.tr").arg(asciiName(prefix), asciiName(trade)).arg(id),
            QStringLiteral("0212%1").arg(r.bounded(1000000, 9999999))};
    }
    // Picks a firm other than firm, uniformly: f is drawn from 1 to firmCount-1, and values at or
    // above firm are shifted up by one. With firmCount 6 and firm 3, f = 3 becomes 4 and f = 5
    // becomes 6, so 3 never comes back. This needs at least 2 firms, which the minimum of 6 gives.
    auto otherFirm = [&](int firm) {
        const int f = 1 + int(r.bounded(quint32(firmCount - 1)));
        return f >= firm ? f + 1 : f;
    };
    // Returns a user id from 2 to userCount, so the administrator is never picked for generated
    // files or queued mails.
    auto user = [&] { return 2 + int(r.bounded(quint32(userCount - 1))); };

    // Each counter is incremented before use, so every table's first id is 1 and the final value
    // equals that table's row count.
    int dosyaId = 0, itemId = 0, geciciId = 0, alternativeId = 0, registrationSeq = 0;
    // One sequence serves all registration numbers, imports, exports, closings and alternatives
    // alike. Numbers stay distinct for the first 999999 registrations, after which the modulo
    // wraps the sequence.
    auto registrationNo = [&](const char* customs, bool isImport) {
        return yearDigits + QString::fromLatin1(customs) +
               (isImport ? QStringLiteral("IM") : QStringLiteral("EX")) +
               QString::number(++registrationSeq % 1000000).rightJustified(6, QLatin1Char('0'));
    };

    for (int i = 0; i < declarationCount; ++i) {
        // About 60% are imports under regime 5300; exports split evenly between 2100 and 2300.
        const bool isImport = r.bounded(100) < 60;
        const QString regime =
            isImport ? QStringLiteral("5300")
                    : (r.bounded(2) ? QStringLiteral("2100") : QStringLiteral("2300"));
        // The firm is the client side: consignee for an import and consignor for an export, with a
        // different firm as the counterpart.
        const int firm = 1 + int(r.bounded(quint32(firmCount)));
        const int counterpart = otherFirm(firm);
        const char* customs = pick(r, kCustomsOffices);
        // Registration lies 30 to 429 days before today, since bounded(400) yields 0 to 399.
        const QDate tescilTarihi = today.addDays(-30 - int(r.bounded(400)));
        const int id = ++dosyaId;
        // DOSYAYIL follows the registration date's year, not today's, and DOSYANO equals the id.
        // The registration time falls between 09:00 and 16:59.
        t.file << QVariantList{
            id,
            tescilTarihi.year(),
            id,
            isImport ? firm : counterpart,
            isImport ? counterpart : firm,
            registrationNo(customs, isImport),
            atDay(tescilTarihi, QTime(9 + int(r.bounded(8)), int(r.bounded(60)))),
            regime,
            QString::fromLatin1(customs),
            user(),
            user(),
            0};

        // The end date runs from 30 days ago to 180 days ahead, because bounded(211) gives 0 to
        // 210.
        const QDate deadline = today.addDays(-30 + int(r.bounded(211)));
        // About 15% get an extension 30 to 90 days after the end date.
        const QVariant extendedDeadline = r.bounded(100) < 15
                                    ? QVariant(atDay(deadline.addDays(30 + int(r.bounded(61)))))
                                    : QVariant();
        // The permit number uses today's year digits and the geciciId already incremented by the
        // first element, since braced lists evaluate left to right. The first row gets
        // "G07-000001" when yearDigits is "07". About 10% of rows are marked closed.
        t.temporary << QVariantList{
            ++geciciId,
            id,
            QStringLiteral("G%1-%2").arg(yearDigits).arg(geciciId, 6, 10, QLatin1Char('0')),
            atDay(tescilTarihi),
            atDay(deadline),
            extendedDeadline,
            r.bounded(100) < 10 ? 1 : 0};

        const char* currency = pick(r, kCurrencies);
        const char* origin = isImport ? pick(r, kCountries) : "TR";
        // Keeps each original item so closings and alternatives can copy its product and scale its
        // quantity. product points into kProducts, which lives for the whole program.
        struct Item {
            int id;
            const Product* product;
            double quantity;
        };
        QList<Item> items;
        // One to five items per declaration, all in one currency. Imports share one drawn origin
        // country; exports always use TR.
        const int itemCount = 1 + int(r.bounded(5));
        for (int s = 1; s <= itemCount; ++s) {
            const Product& u = pick(r, kProducts);
            // Products of 100 kg or more per unit get 1 to 6 pieces, the rest 100 to 20099 units.
            // Example: 3 machines at 2300 kg and 42000 each give net 6900, gross round2(6900 *
            // 1.07) = 7383 and amount 126000.
            const double quantity = u.unitWeight >= 100 ? 1 + r.bounded(6) : 100 + r.bounded(20000);
            const double net = round2(quantity * u.unitWeight);
            items << Item{++itemId, &u, quantity};
            t.item << QVariantList{itemId,
                                    id,
                                    s,
                                    QString::fromLatin1(u.hsCode),
                                    QString::fromUtf8(u.description),
                                    round2(net * 1.07),
                                    net,
                                    round2(quantity * u.unitPrice),
                                    QString::fromLatin1(currency),
                                    quantity,
                                    QString::fromLatin1(u.unit),
                                    QString::fromLatin1(origin),
                                    QVariant()};
        }

        // Closing declarations of the same firm under the matching regime; most registered,
        // some cancelled or not registered yet.
        const int closingCount = r.bounded(100) < 50 ? 1 + int(r.bounded(2)) : 0;
        // Half the declarations get no closing and the rest get one or two, each its own DOSYALAR
        // row with the next file id.
        for (int k = 0; k < closingCount; ++k) {
            const int closingFileId = ++dosyaId;
            // status splits 0 to 99: below 5 is cancelled and unregistered, 5 to 9 is neither, and
            // 10 and above is registered and not cancelled.
            const int status = int(r.bounded(100));
            const bool cancelled = status < 5;
            const bool registered = status >= 10;
            // The closing is dated 10 to 129 days after the original registration.
            const QDate date = tescilTarihi.addDays(10 + int(r.bounded(120)));
            // Imports close under 3153, exports under "61" plus the first two digits of their
            // regime, which gives 6121 or 6123.
            const QString closingRegime =
                isImport ? QStringLiteral("3153") : QStringLiteral("61") + regime.left(2);
            // The sides swap against the original: an import's firm becomes consignor and an
            // export's firm becomes consignee, each with a freshly drawn counterpart. A registered
            // closing takes a number of the opposite kind, EX for an import. An unregistered one
            // has no number, no date and BEYANNAMETESCILALAN 0.
            t.file << QVariantList{closingFileId,
                                    date.year(),
                                    closingFileId,
                                    isImport ? otherFirm(firm) : firm,
                                    isImport ? firm : otherFirm(firm),
                                    registered ? registrationNo(customs, !isImport) : QString(),
                                    registered ? QVariant(atDay(date, QTime(11, 0))) : QVariant(),
                                    closingRegime,
                                    QString::fromLatin1(customs),
                                    user(),
                                    registered ? user() : 0,
                                    cancelled ? 1 : 0};
            // Numbers the closing's own lines from 1, so skipped items leave no gap.
            int order = 0;
            for (const Item& item : std::as_const(items)) {
                // Each original item appears on a closing with about 60% chance, so a closing can
                // end up with no lines.
                if (r.bounded(100) >= 60) continue;
                // A share of 10% to 50% of the original quantity, floored and never below 1: 3
                // pieces at 30% give floor(0.9) = 0, which is raised to 1. The last column links
                // back to the original item's id.
                const double share = (1 + r.bounded(5)) / 10.0;
                const double quantity = round2(qMax(1.0, std::floor(item.quantity * share)));
                const double net = round2(quantity * item.product->unitWeight);
                t.item << QVariantList{++itemId,
                                        closingFileId,
                                        ++order,
                                        QString::fromLatin1(item.product->hsCode),
                                        QString::fromUtf8(item.product->description),
                                        round2(net * 1.07),
                                        net,
                                        round2(quantity * item.product->unitPrice),
                                        QString::fromLatin1(currency),
                                        quantity,
                                        QString::fromLatin1(item.product->unit),
                                        QString::fromLatin1(origin),
                                        item.id};
            }
        }
        // About 15% of original items also get a manual alternative closing at a randomly drawn
        // customs office, dated 5 to 64 days after registration. It covers a quarter of the
        // quantity, at least 1, so 6 pieces give floor(1.5) = 1. Its number is of the opposite
        // kind and comes from the shared sequence.
        for (const Item& item : std::as_const(items)) {
            if (r.bounded(100) >= 15) continue;
            const double quantity = round2(qMax(1.0, std::floor(item.quantity / 4)));
            const char* otherCustoms = pick(r, kCustomsOffices);
            t.alternative << QVariantList{++alternativeId,
                                         item.id,
                                         QString::fromLatin1(otherCustoms),
                                         registrationNo(otherCustoms, !isImport),
                                         atDay(tescilTarihi.addDays(5 + int(r.bounded(60)))),
                                         quantity,
                                         QString::fromLatin1(item.product->unit),
                                         round2(quantity * item.product->unitPrice),
                                         QString::fromLatin1(currency),
                                         round2(quantity * item.product->unitWeight),
                                         QString::fromUtf8(item.product->description)};
        }
    }

    // Four plan rows, ids 1 to 4, with KACGUNKALA 30, 7, 0 and -3.
    t.plan << planRow(1, 30) << planRow(2, 7) << planRow(3, 0) << planRow(4, -3);

    // One queued mail per 50 declarations, at least 3.
    const int queuedCount = qMax(3, declarationCount / 50);
    for (int q = 1; q <= queuedCount; ++q) {
        // The file id is drawn from 1 to dosyaId, closing files included; qMax keeps the bound at
        // least 1 when the loop made no file.
        const int file = 1 + int(r.bounded(quint32(qMax(1, dosyaId))));
        // Zero, one or two attachments fill EKI1 and then EKI2 as inline text with matching names;
        // EKI3 always stays empty.
        const int attachmentCount = int(r.bounded(3));
        const QString firmAddress =
            QStringLiteral("dis.ticaret@firma%1.com.tr").arg(1 + r.bounded(quint32(firmCount)));
        // Mails are stamped today from 08:01, one minute apart by q, and the last column takes a
        // random non-administrator user id.
        t.queue << QVariantList{
            q,
            file,
            firmAddress,
            1,
            1,
            QStringLiteral("Beyanname bilgilendirmesi %1").arg(q),
            QStringLiteral("Sayın ilgili, %1 numaralı dosyanız hakkında bilgilendirmedir.")
                .arg(file),
            attachmentCount >= 1
                ? QVariant(QStringLiteral("Dosya %1 özet bilgisi\nİşlem tamamlandı.\n").arg(file))
                : QVariant(),
            attachmentCount >= 1 ? QStringLiteral("ozet_%1.txt").arg(file) : QString(),
            attachmentCount >= 2
                ? QVariant(QStringLiteral("<html><body>Fatura %1</body></html>").arg(file))
                : QVariant(),
            attachmentCount >= 2 ? QStringLiteral("fatura_%1.html").arg(file) : QString(),
            QVariant(),
            QString(),
            atDay(today, QTime(8, 0)).addSecs(60 * q),
            user()};
    }

    // The Collector holds every generated row in memory until this call writes them all in one
    // transaction.
    write(dm, t);
}

}  // namespace DemoData
