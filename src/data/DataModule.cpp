#include "data/DataModule.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <memory>

#include "Version.h"
#include "data/DriverNoise.h"
#include "data/SchemaUpgrade.h"
#include "data/SqliteDialect.h"
#include "data/SqliteKomutu.h"
#include "data/StatementCollector.h"
#include "helpers/SecretScrubber.h"
#include "os/FileLock.h"

namespace {
QAtomicInt connectionCounter;

QString dbErrorText(const QSqlError& e) {
    QString t = e.databaseText().trimmed();
    const QString d = e.driverText().trimmed();
    if (t.isEmpty())
        t = d;
    else if (!d.isEmpty() && !t.contains(d))
        t = d + QStringLiteral(": ") + t;
    // A connection the server dropped may fail with no text at all; the line must still say
    // something the operator can act on.
    if (t.isEmpty()) t = QStringLiteral("sürücü bir neden bildirmedi (bağlantı kopmuş olabilir)");
    return t;
}
}  // namespace

TDM1::TDM1()
    : connectionName_(QStringLiteral("TarvoDB_%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {}

TDM1::~TDM1() {
    DataModuleDestroy();
}

QString TDM1::baglantiHatasiMetni() {
    return QStringLiteral(
        "Veritabanı bağlantısı kurulamadı! Lütfen bağlantı ayarlarınızı kontrol ediniz...");
}

QString TDM1::reconnectedText() {
    return QStringLiteral("Veritabanı bağlantısı yeniden kuruldu.");
}

QString TDM1::baglantiHatasiAyrintili() const {
    return baglantiHatasi_.isEmpty()
               ? baglantiHatasiMetni()
               : baglantiHatasiMetni() + QStringLiteral(" (") + baglantiHatasi_ + QLatin1Char(')');
}

TDM1::Sonuc TDM1::DataModuleCreate(const DatabaseConfig& cfg) {
    Sonuc sonuc;
    if (!baglantiKur(cfg)) return sonuc;
    sonuc.baglandi = true;
    try {
        SchemaUpgrade(*this).calistir();
    } catch (const DatabaseError& e) {
        sonuc.yukseltmeHatasi = e.text();
    }
    return sonuc;
}

void TDM1::surumDegerleriniKur(const DatabaseConfig& cfg) {
    uyarlama_ = QString::fromLatin1(Surum::uyarlama);
    derleme_ = QString::fromLatin1(Surum::derleme);
    cfg_ = cfg;
    // Whatever text later quotes it (a driver's message, a statement's error), it is hidden.
    SecretScrubber::remember(cfg.password);
    dialect_ = SqlDialect::create(cfg.driver);
    if (!dialect_)
        baglantiHatasi_ = QStringLiteral("bilinmeyen veritabanı sürücüsü \"%1\"").arg(cfg.driver);
}

bool TDM1::baglantiKur(const DatabaseConfig& cfg) {
    surumDegerleriniKur(cfg);
    if (!dialect_) return false;
    return baglan();
}

bool TDM1::toplayiciylaKur(const DatabaseConfig& cfg, StatementCollector& toplayici) {
    surumDegerleriniKur(cfg);
    if (!dialect_) return false;
    toplayici_ = &toplayici;
    return true;
}

bool TDM1::baglan() {
    const DriverNoiseGuard quiet;
    if (!dialect_) return false;
    if (toplayici_) return true;  // the described database is always there
    hazirKomutlariBirak();
    baglantiHatasi_.clear();
    auto basarisiz = [this](const QString& neden) {
        // Some drivers quote their connection string back; the password never goes further.
        const QString metin = SecretScrubber::scrub(neden.simplified(), {cfg_.password});
        baglantiHatasi_ = metin.isEmpty() ? QStringLiteral("bilinmeyen neden") : metin;
        return false;
    };
    if (cfg_.driver == QLatin1String("sqlite") && !cfg_.sqliteOlustur &&
        !QFileInfo(cfg_.path).isFile())
        return basarisiz(QStringLiteral("SQLite veritabanı dosyası bulunamadı: %1").arg(cfg_.path));
    {
        QSqlDatabase old = QSqlDatabase::database(connectionName_, false);
        if (old.isValid()) old.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    // A SQLite file with several names is set to its journal by one program at a time, before
    // any other has read it under another name (see SqliteDialect::baglantiAyarKomutlari).
    std::unique_ptr<OsFileByteLock> kurulumKilidi;
    if (dialect_->kind() == SqlDialect::Kind::Sqlite && SqliteDialect::birdenCokAdliMi(cfg_.path)) {
        kurulumKilidi = std::make_unique<OsFileByteLock>(cfg_.path, OsFileByteLock::kUpgradeByte);
        if (!kurulumKilidi->lockWithin(std::max(0, cfg_.upgradeLockTimeout) * 1000))
            return basarisiz(kurulumKilidi->error().isEmpty()
                                 ? QStringLiteral("SQLite veritabanı dosyasını başka bir program "
                                                  "%1 saniyedir hazırlıyor: %2")
                                       .arg(cfg_.upgradeLockTimeout)
                                       .arg(cfg_.path)
                                 : kurulumKilidi->error());
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(dialect_->qtDriver(), connectionName_);
    if (!db.isValid())
        return basarisiz(
            QStringLiteral("Qt veritabanı sürücüsü %1 yüklenemedi").arg(dialect_->qtDriver()));
    dialect_->configureConnection(db, cfg_);
    if (!db.open()) return basarisiz(dbErrorText(db.lastError()));
    for (const QString& komut : dialect_->baglantiAyarKomutlari(cfg_)) {
        QSqlQuery q(db);
        if (!q.exec(komut)) return basarisiz(dbErrorText(q.lastError()));
    }
    if (dialect_->kind() == SqlDialect::Kind::Sqlite && SqliteDialect::birdenCokAdliMi(cfg_.path)) {
        // The rollback journal could not be set while another program holds the file open
        // with a write-ahead log under one of its names: working beside it would split the
        // database's commits between two logs.
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next() &&
            q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
            return basarisiz(
                QStringLiteral("SQLite veritabanı dosyasının birden çok adı (sabit bağlantısı) "
                               "var ve başka bir program onu şu anda başka bir adıyla, "
                               "yazma-önü günlüğü (WAL) kipinde açık tutuyor; iki ad iki ayrı "
                               "günlük demektir. O program kapandıktan sonra yeniden deneyin "
                               "ya da dosyaya her yerden aynı adla ulaşın: %1")
                    .arg(cfg_.path));
    }
    return true;
}

bool TDM1::baglantiyiTazele() {
    const DriverNoiseGuard quiet;
    if (acikMi()) {
        try {
            readAll(QStringLiteral("SELECT 1"));
            return false;
        } catch (const DatabaseError&) {
            // Gone: made again below.
        }
    }
    if (!baglan())
        throw DatabaseError(
            QStringLiteral("Veritabanı bağlantısı kurulamadı: %1").arg(baglantiHatasi_));
    return true;
}

void TDM1::DataModuleDestroy() {
    const DriverNoiseGuard quiet;
    hazirKomutlariBirak();
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (!db.isValid()) return;
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

bool TDM1::acikMi() const {
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    return db.isValid() && db.isOpen();
}

QSqlDatabase TDM1::baglanti() const {
    return QSqlDatabase::database(connectionName_, false);
}

namespace {
// Statements worth keeping compiled: the repeated reads and writes of a check. Writes without
// values are one-off texts (generated data, upgrades) and run directly, like DDL and SQL Server
// batches (PostgreSQL cannot prepare DDL, a batch needs no preparing).
bool tutulacakMi(const QString& sql, bool degerVar) {
    const QStringView bas = QStringView(sql).trimmed().left(7);
    if (bas.compare(QLatin1String("SELECT "), Qt::CaseInsensitive) == 0) return true;
    if (!degerVar) return false;
    for (const char* kelime : {"INSERT ", "UPDATE ", "DELETE "})
        if (bas.compare(QLatin1String(kelime), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// A check needs a few dozen; more means one-off texts, which are dropped rather than kept.
constexpr qsizetype enCokTutulan = 256;

DatabaseError veritabaniHatasi(const QSqlQuery& q) {
    return DatabaseError(QStringLiteral("Veritabanı hatası: %1").arg(dbErrorText(q.lastError())));
}
}  // namespace

void TDM1::hazirKomutlariBirak() const {
    const DriverNoiseGuard quiet;
    // Each statement is finished before the connection closes, so none outlives it.
    for (const std::shared_ptr<QSqlQuery>& q : std::as_const(hazirKomutlar_)) q->finish();
    hazirKomutlar_.clear();
    // SQLite cannot close a connection that still has compiled statements: they are
    // finalized here, unless a caller still holds one.
    sqliteKomutlari_.clear();
}

std::shared_ptr<SqliteKomutu> TDM1::sqliteKomutuBaslat(const QString& sql,
                                                       const QVariantList& binds) const {
#ifdef ZR_SQLITE_YEREL
    if (dialect().kind() != SqlDialect::Kind::Sqlite) return {};
    QVariantList degerler;
    degerler.reserve(binds.size());
    for (const QVariant& d : binds) {
        degerler.append(dialect().baglanacakDeger(d));
        if (!SqliteKomutu::baglanabilirMi(degerler.last())) return {};
    }
    // A closed connection has no handle: Qt's driver then reports it as before.
    const QSqlDatabase db = baglanti();
    sqlite3* tutamac =
        db.isOpen() ? SqliteKomutu::baglantiTutamaci(db.driver()->handle()) : nullptr;
    if (!tutamac) return {};

    const bool tut = tutulacakMi(sql, !binds.isEmpty());
    std::shared_ptr<SqliteKomutu> komut;
    if (tut) {
        const auto bulunan = sqliteKomutlari_.constFind(sql);
        // One in use (rows still being read) cannot serve a second, nested call.
        if (bulunan != sqliteKomutlari_.constEnd() && !(*bulunan)->kullanimdaMi()) komut = *bulunan;
    }
    ++komutSayisi_;
    if (!komut) {
        komut = std::make_shared<SqliteKomutu>(tutamac, sql);
        if (tut && !sqliteKomutlari_.contains(sql)) {
            if (sqliteKomutlari_.size() >= enCokTutulan) sqliteKomutlari_.clear();
            sqliteKomutlari_.insert(sql, komut);
        }
    }
    try {
        komut->baslat(degerler);
    } catch (const DatabaseError&) {
        komut->bitir();
        if (sqliteKomutlari_.value(sql) == komut) sqliteKomutlari_.remove(sql);
        throw;
    }
    ++sqliteOkumaSayisi_;
    return komut;
#else
    Q_UNUSED(sql);
    Q_UNUSED(binds);
    return {};
#endif
}

QSqlQuery& TDM1::calistir(const QString& sql, const QVariantList& binds,
                          std::shared_ptr<QSqlQuery>& tutucu) const {
    const bool tut = tutulacakMi(sql, !binds.isEmpty());
    if (tut) {
        const auto bulunan = hazirKomutlar_.constFind(sql);
        // One in use (rows still being read) cannot serve a second, nested call.
        if (bulunan != hazirKomutlar_.constEnd() && !(*bulunan)->isActive()) tutucu = *bulunan;
    }
    ++komutSayisi_;
    if (!tutucu) {
        auto q = std::make_shared<QSqlQuery>(baglanti());
        q->setForwardOnly(true);
        // Numeric values arrive as text, so money is never rounded through a binary double.
        q->setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!tut && binds.isEmpty()) {
            if (!q->exec(sql)) throw veritabaniHatasi(*q);
            tutucu = q;
            return *tutucu;
        }
        if (!q->prepare(sql)) throw veritabaniHatasi(*q);
        tutucu = q;
        if (tut && !hazirKomutlar_.contains(sql)) {
            // Dropping a statement finalizes it, unless a caller still holds it.
            if (hazirKomutlar_.size() >= enCokTutulan) hazirKomutlar_.clear();
            hazirKomutlar_.insert(sql, q);
        }
    }
    QSqlQuery& q = *tutucu;
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, dialect().baglanacakDeger(binds.at(i)));
    if (!q.exec()) {
        const DatabaseError error = veritabaniHatasi(q);
        // A statement the server no longer accepts (a table changed under it) is compiled
        // afresh next time.
        if (hazirKomutlar_.value(sql) == tutucu) hazirKomutlar_.remove(sql);
        throw error;
    }
    return q;
}

QList<QSqlRecord> TDM1::readAll(const QString& sql, const QVariantList& binds) const {
    const DriverNoiseGuard quiet;
    if (toplayici_) {
        ++komutSayisi_;
        return toplayici_->gonder(sql, binds).satirlar;
    }
    std::shared_ptr<QSqlQuery> tutucu;
    QSqlQuery& q = calistir(sql, binds, tutucu);
    QList<QSqlRecord> rows;
    while (q.next()) rows.append(q.record());
    if (q.lastError().isValid()) {
        const DatabaseError error = veritabaniHatasi(q);
        q.finish();
        throw error;
    }
    // Finished at once: an SQLite statement left open would keep its read lock.
    q.finish();
    return rows;
}

void TDM1::satirSatirOku(const QString& sql, const QVariantList& binds,
                         const std::function<bool(const SatirGorunumu&)>& satir) const {
    const DriverNoiseGuard quiet;
    if (toplayici_) {
        ++komutSayisi_;
        // Described rows are records, not a query's cursor: a run that reads row by row can be
        // recorded only against a description that answers it with none.
        if (!toplayici_->gonder(sql, binds).satirlar.isEmpty())
            throw DatabaseError(
                QStringLiteral(
                    "Veritabanı hatası: satır satır okunan sorgunun yanıtı taklit edilemez: %1")
                    .arg(sql));
        return;
    }
    if (const std::shared_ptr<SqliteKomutu> komut = sqliteKomutuBaslat(sql, binds)) {
        // Reset however the reading ends (the last row, satir stopping or throwing, an error),
        // so the statement lets go of its read lock and the next call can run it again.
        struct Bitirici {
            SqliteKomutu& k;
            ~Bitirici() { k.bitir(); }
        } bitirici{*komut};
        const SatirGorunumu satirGorunumu(*komut);
        for (;;) {
            bool satirVar = false;
            try {
                satirVar = komut->sonraki();
            } catch (const DatabaseError&) {
                // Compiled afresh next time, as a statement Qt's driver failed to run.
                if (sqliteKomutlari_.value(sql) == komut) sqliteKomutlari_.remove(sql);
                throw;
            }
            if (!satirVar || !satir(satirGorunumu)) return;
        }
    }
    std::shared_ptr<QSqlQuery> tutucu;
    QSqlQuery& q = calistir(sql, binds, tutucu);
    struct Bitirici {
        QSqlQuery& q;
        ~Bitirici() { q.finish(); }
    } bitirici{q};
    const SatirGorunumu satirGorunumu(q);
    while (q.next())
        if (!satir(satirGorunumu)) return;
    if (q.lastError().isValid()) throw veritabaniHatasi(q);
}

int TDM1::exec(const QString& sql, const QVariantList& binds) const {
    const DriverNoiseGuard quiet;
    if (toplayici_) {
        ++komutSayisi_;
        return toplayici_->gonder(sql, binds).etkilenenSatir;
    }
    std::shared_ptr<QSqlQuery> tutucu;
    QSqlQuery& q = calistir(sql, binds, tutucu);
    const int sayi = q.numRowsAffected();
    q.finish();
    return sayi;
}

QVariant TDM1::insert(const QString& sql, const QVariantList& binds) const {
    const DriverNoiseGuard quiet;
    if (toplayici_) {
        ++komutSayisi_;
        const QList<QSqlRecord> satirlar = toplayici_->gonder(sql, binds).satirlar;
        return satirlar.isEmpty() ? QVariant() : satirlar.first().value(0);
    }
    std::shared_ptr<QSqlQuery> tutucu;
    QSqlQuery& q = calistir(sql, binds, tutucu);
    // PostgreSQL's driver asks the server for the value: one more statement.
    if (dialect().kind() == SqlDialect::Kind::Postgres) ++komutSayisi_;
    const QVariant kimlik = q.lastInsertId();
    q.finish();
    return kimlik;
}

void TDM1::transaction() const {
    const DriverNoiseGuard quiet;
    ++komutSayisi_;
    if (toplayici_) {
        toplayici_->gonder(QStringLiteral("BEGIN TRANSACTION"));
        return;
    }
    QSqlDatabase db = baglanti();
    if (!db.transaction())
        throw DatabaseError(QStringLiteral("Veritabanı hatası: işlem başlatılamadı: %1")
                                .arg(dbErrorText(db.lastError())));
}

void TDM1::commit() const {
    const DriverNoiseGuard quiet;
    ++komutSayisi_;
    if (toplayici_) {
        toplayici_->gonder(QStringLiteral("COMMIT TRANSACTION"));
        return;
    }
    QSqlDatabase db = baglanti();
    if (!db.commit())
        throw DatabaseError(QStringLiteral("Veritabanı hatası: işlem onaylanamadı: %1")
                                .arg(dbErrorText(db.lastError())));
}

void TDM1::rollback() const {
    const DriverNoiseGuard quiet;
    ++komutSayisi_;
    if (toplayici_) {
        toplayici_->gonder(QStringLiteral("ROLLBACK TRANSACTION"));
        return;
    }
    baglanti().rollback();
}
