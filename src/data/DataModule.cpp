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
#include "data/SqliteStatement.h"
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

QString TDM1::connectFailedLine() {
    return QStringLiteral(
        "Veritabanı bağlantısı kurulamadı! Lütfen bağlantı ayarlarınızı kontrol ediniz...");
}

QString TDM1::reconnectedText() {
    return QStringLiteral("Veritabanı bağlantısı yeniden kuruldu.");
}

QString TDM1::connectFailedLineWithReason() const {
    return connectError_.isEmpty()
               ? connectFailedLine()
               : connectFailedLine() + QStringLiteral(" (") + connectError_ + QLatin1Char(')');
}

TDM1::CreateResult TDM1::DataModuleCreate(const DatabaseConfig& cfg) {
    CreateResult result;
    if (!connectTo(cfg)) return result;
    result.connected = true;
    try {
        SchemaUpgrade(*this).run();
    } catch (const DatabaseError& e) {
        result.upgradeError = e.text();
    }
    return result;
}

void TDM1::setVersionValues(const DatabaseConfig& cfg) {
    version_ = QString::fromLatin1(Version::number);
    build_ = QString::fromLatin1(Version::build);
    cfg_ = cfg;
    // Whatever text later quotes it (a driver's message, a statement's error), it is hidden.
    SecretScrubber::remember(cfg.password);
    dialect_ = SqlDialect::create(cfg.driver);
    if (!dialect_)
        connectError_ = QStringLiteral("bilinmeyen veritabanı sürücüsü \"%1\"").arg(cfg.driver);
}

bool TDM1::connectTo(const DatabaseConfig& cfg) {
    setVersionValues(cfg);
    if (!dialect_) return false;
    return open();
}

bool TDM1::connectToCollector(const DatabaseConfig& cfg, StatementCollector& collector) {
    setVersionValues(cfg);
    if (!dialect_) return false;
    collector_ = &collector;
    return true;
}

bool TDM1::open() {
    const DriverNoiseGuard quiet;
    if (!dialect_) return false;
    if (collector_) return true;  // the described database is always there
    dropPrepared();
    connectError_.clear();
    auto fail = [this](const QString& reason) {
        // Some drivers quote their connection string back; the password never goes further.
        const QString text = SecretScrubber::scrub(reason.simplified(), {cfg_.password});
        connectError_ = text.isEmpty() ? QStringLiteral("bilinmeyen neden") : text;
        return false;
    };
    if (cfg_.driver == QLatin1String("sqlite") && !cfg_.createSqlite &&
        !QFileInfo(cfg_.path).isFile())
        return fail(QStringLiteral("SQLite veritabanı dosyası bulunamadı: %1").arg(cfg_.path));
    {
        QSqlDatabase old = QSqlDatabase::database(connectionName_, false);
        if (old.isValid()) old.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    // A SQLite file with several names is set to its journal by one program at a time, before
    // any other has read it under another name (see SqliteDialect::sessionSetupStatements).
    std::unique_ptr<OsFileByteLock> upgradeLock;
    if (dialect_->kind() == SqlDialect::Kind::Sqlite && SqliteDialect::hasSeveralNames(cfg_.path)) {
        upgradeLock = std::make_unique<OsFileByteLock>(cfg_.path, OsFileByteLock::kUpgradeByte);
        if (!upgradeLock->lockWithin(std::max(0, cfg_.upgradeLockTimeout) * 1000))
            return fail(upgradeLock->error().isEmpty()
                                 ? QStringLiteral("SQLite veritabanı dosyasını başka bir program "
                                                  "%1 saniyedir hazırlıyor: %2")
                                       .arg(cfg_.upgradeLockTimeout)
                                       .arg(cfg_.path)
                                 : upgradeLock->error());
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(dialect_->qtDriver(), connectionName_);
    if (!db.isValid())
        return fail(
            QStringLiteral("Qt veritabanı sürücüsü %1 yüklenemedi").arg(dialect_->qtDriver()));
    dialect_->configureConnection(db, cfg_);
    if (!db.open()) return fail(dbErrorText(db.lastError()));
    for (const QString& statement : dialect_->sessionSetupStatements(cfg_)) {
        QSqlQuery q(db);
        if (!q.exec(statement)) return fail(dbErrorText(q.lastError()));
    }
    if (dialect_->kind() == SqlDialect::Kind::Sqlite && SqliteDialect::hasSeveralNames(cfg_.path)) {
        // The rollback journal could not be set while another program holds the file open
        // with a write-ahead log under one of its names: working beside it would split the
        // database's commits between two logs.
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next() &&
            q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
            return fail(
                QStringLiteral("SQLite veritabanı dosyasının birden çok adı (sabit bağlantısı) "
                               "var ve başka bir program onu şu anda başka bir adıyla, "
                               "yazma-önü günlüğü (WAL) kipinde açık tutuyor; iki ad iki ayrı "
                               "günlük demektir. O program kapandıktan sonra yeniden deneyin "
                               "ya da dosyaya her yerden aynı adla ulaşın: %1")
                    .arg(cfg_.path));
    }
    return true;
}

bool TDM1::refreshConnection() {
    const DriverNoiseGuard quiet;
    if (isOpen()) {
        try {
            readAll(QStringLiteral("SELECT 1"));
            return false;
        } catch (const DatabaseError&) {
            // Gone: made again below.
        }
    }
    if (!open())
        throw DatabaseError(
            QStringLiteral("Veritabanı bağlantısı kurulamadı: %1").arg(connectError_));
    return true;
}

void TDM1::DataModuleDestroy() {
    const DriverNoiseGuard quiet;
    dropPrepared();
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (!db.isValid()) return;
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

bool TDM1::isOpen() const {
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    return db.isValid() && db.isOpen();
}

QSqlDatabase TDM1::connection() const {
    return QSqlDatabase::database(connectionName_, false);
}

namespace {
// Statements worth keeping compiled: the repeated reads and writes of a check. Writes without
// values are one-off texts (generated data, upgrades) and run directly, like DDL and SQL Server
// batches (PostgreSQL cannot prepare DDL, a batch needs no preparing).
bool worthKeeping(const QString& sql, bool hasValues) {
    const QStringView head = QStringView(sql).trimmed().left(7);
    if (head.compare(QLatin1String("SELECT "), Qt::CaseInsensitive) == 0) return true;
    if (!hasValues) return false;
    for (const char* word : {"INSERT ", "UPDATE ", "DELETE "})
        if (head.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// A check needs a few dozen; more means one-off texts, which are dropped rather than kept.
constexpr qsizetype kMaxKept = 256;

DatabaseError databaseError(const QSqlQuery& q) {
    return DatabaseError(QStringLiteral("Veritabanı hatası: %1").arg(dbErrorText(q.lastError())));
}
}  // namespace

void TDM1::dropPrepared() const {
    const DriverNoiseGuard quiet;
    // Each statement is finished before the connection closes, so none outlives it.
    for (const std::shared_ptr<QSqlQuery>& q : std::as_const(prepared_)) q->finish();
    prepared_.clear();
    // SQLite cannot close a connection that still has compiled statements: they are
    // finalized here, unless a caller still holds one.
    sqliteStatements_.clear();
}

std::shared_ptr<SqliteStatement> TDM1::startSqliteStatement(const QString& sql,
                                                       const QVariantList& binds) const {
#ifdef ZR_SQLITE_NATIVE
    if (dialect().kind() != SqlDialect::Kind::Sqlite) return {};
    QVariantList values;
    values.reserve(binds.size());
    for (const QVariant& d : binds) {
        values.append(dialect().boundValue(d));
        if (!SqliteStatement::canBind(values.last())) return {};
    }
    // A closed connection has no handle: Qt's driver then reports it as before.
    const QSqlDatabase db = connection();
    sqlite3* handle =
        db.isOpen() ? SqliteStatement::connectionHandle(db.driver()->handle()) : nullptr;
    if (!handle) return {};

    const bool keep = worthKeeping(sql, !binds.isEmpty());
    std::shared_ptr<SqliteStatement> statement;
    if (keep) {
        const auto found = sqliteStatements_.constFind(sql);
        // One in use (rows still being read) cannot serve a second, nested call.
        if (found != sqliteStatements_.constEnd() && !(*found)->inUse()) statement = *found;
    }
    ++statementCount_;
    if (!statement) {
        statement = std::make_shared<SqliteStatement>(handle, sql);
        if (keep && !sqliteStatements_.contains(sql)) {
            if (sqliteStatements_.size() >= kMaxKept) sqliteStatements_.clear();
            sqliteStatements_.insert(sql, statement);
        }
    }
    try {
        statement->start(values);
    } catch (const DatabaseError&) {
        statement->finish();
        if (sqliteStatements_.value(sql) == statement) sqliteStatements_.remove(sql);
        throw;
    }
    ++sqliteReadCount_;
    return statement;
#else
    Q_UNUSED(sql);
    Q_UNUSED(binds);
    return {};
#endif
}

QSqlQuery& TDM1::run(const QString& sql, const QVariantList& binds,
                          std::shared_ptr<QSqlQuery>& holder) const {
    const bool keep = worthKeeping(sql, !binds.isEmpty());
    if (keep) {
        const auto found = prepared_.constFind(sql);
        // One in use (rows still being read) cannot serve a second, nested call.
        if (found != prepared_.constEnd() && !(*found)->isActive()) holder = *found;
    }
    ++statementCount_;
    if (!holder) {
        auto q = std::make_shared<QSqlQuery>(connection());
        q->setForwardOnly(true);
        // Numeric values arrive as text, so money is never rounded through a binary double.
        q->setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!keep && binds.isEmpty()) {
            if (!q->exec(sql)) throw databaseError(*q);
            holder = q;
            return *holder;
        }
        if (!q->prepare(sql)) throw databaseError(*q);
        holder = q;
        if (keep && !prepared_.contains(sql)) {
            // Dropping a statement finalizes it, unless a caller still holds it.
            if (prepared_.size() >= kMaxKept) prepared_.clear();
            prepared_.insert(sql, q);
        }
    }
    QSqlQuery& q = *holder;
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, dialect().boundValue(binds.at(i)));
    if (!q.exec()) {
        const DatabaseError error = databaseError(q);
        // A statement the server no longer accepts (a table changed under it) is compiled
        // afresh next time.
        if (prepared_.value(sql) == holder) prepared_.remove(sql);
        throw error;
    }
    return q;
}

QList<QSqlRecord> TDM1::readAll(const QString& sql, const QVariantList& binds) const {
    const DriverNoiseGuard quiet;
    if (collector_) {
        ++statementCount_;
        return collector_->send(sql, binds).rows;
    }
    std::shared_ptr<QSqlQuery> holder;
    QSqlQuery& q = run(sql, binds, holder);
    QList<QSqlRecord> rows;
    while (q.next()) rows.append(q.record());
    if (q.lastError().isValid()) {
        const DatabaseError error = databaseError(q);
        q.finish();
        throw error;
    }
    // Finished at once: an SQLite statement left open would keep its read lock.
    q.finish();
    return rows;
}

void TDM1::forEachRow(const QString& sql, const QVariantList& binds,
                         const std::function<bool(const RowView&)>& row) const {
    const DriverNoiseGuard quiet;
    if (collector_) {
        ++statementCount_;
        // Described rows are records, not a query's cursor: a run that reads row by row can be
        // recorded only against a description that answers it with none.
        if (!collector_->send(sql, binds).rows.isEmpty())
            throw DatabaseError(
                QStringLiteral(
                    "Veritabanı hatası: satır satır okunan sorgunun yanıtı taklit edilemez: %1")
                    .arg(sql));
        return;
    }
    if (const std::shared_ptr<SqliteStatement> statement = startSqliteStatement(sql, binds)) {
        // Reset however the reading ends (the last row, row stopping or throwing, an error),
        // so the statement lets go of its read lock and the next call can run it again.
        struct Finisher {
            SqliteStatement& k;
            ~Finisher() { k.finish(); }
        } finisher{*statement};
        const RowView rowView(*statement);
        for (;;) {
            bool hasRow = false;
            try {
                hasRow = statement->next();
            } catch (const DatabaseError&) {
                // Compiled afresh next time, as a statement Qt's driver failed to run.
                if (sqliteStatements_.value(sql) == statement) sqliteStatements_.remove(sql);
                throw;
            }
            if (!hasRow || !row(rowView)) return;
        }
    }
    std::shared_ptr<QSqlQuery> holder;
    QSqlQuery& q = run(sql, binds, holder);
    struct Finisher {
        QSqlQuery& q;
        ~Finisher() { q.finish(); }
    } finisher{q};
    const RowView rowView(q);
    while (q.next())
        if (!row(rowView)) return;
    if (q.lastError().isValid()) throw databaseError(q);
}

int TDM1::exec(const QString& sql, const QVariantList& binds) const {
    const DriverNoiseGuard quiet;
    if (collector_) {
        ++statementCount_;
        return collector_->send(sql, binds).rowsAffected;
    }
    std::shared_ptr<QSqlQuery> holder;
    QSqlQuery& q = run(sql, binds, holder);
    const int count = q.numRowsAffected();
    q.finish();
    return count;
}

QVariant TDM1::insert(const QString& sql, const QVariantList& binds) const {
    const DriverNoiseGuard quiet;
    if (collector_) {
        ++statementCount_;
        const QList<QSqlRecord> rows = collector_->send(sql, binds).rows;
        return rows.isEmpty() ? QVariant() : rows.first().value(0);
    }
    std::shared_ptr<QSqlQuery> holder;
    QSqlQuery& q = run(sql, binds, holder);
    // PostgreSQL's driver asks the server for the value: one more statement.
    if (dialect().kind() == SqlDialect::Kind::Postgres) ++statementCount_;
    const QVariant newId = q.lastInsertId();
    q.finish();
    return newId;
}

void TDM1::transaction() const {
    const DriverNoiseGuard quiet;
    ++statementCount_;
    if (collector_) {
        collector_->send(QStringLiteral("BEGIN TRANSACTION"));
        return;
    }
    QSqlDatabase db = connection();
    if (!db.transaction())
        throw DatabaseError(QStringLiteral("Veritabanı hatası: işlem başlatılamadı: %1")
                                .arg(dbErrorText(db.lastError())));
}

void TDM1::commit() const {
    const DriverNoiseGuard quiet;
    ++statementCount_;
    if (collector_) {
        collector_->send(QStringLiteral("COMMIT TRANSACTION"));
        return;
    }
    QSqlDatabase db = connection();
    if (!db.commit())
        throw DatabaseError(QStringLiteral("Veritabanı hatası: işlem onaylanamadı: %1")
                                .arg(dbErrorText(db.lastError())));
}

void TDM1::rollback() const {
    const DriverNoiseGuard quiet;
    ++statementCount_;
    if (collector_) {
        collector_->send(QStringLiteral("ROLLBACK TRANSACTION"));
        return;
    }
    connection().rollback();
}
