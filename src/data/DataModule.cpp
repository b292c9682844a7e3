#include "data/DataModule.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "data/SchemaUpgrade.h"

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
        "HATA: Veritabanı bağlantısı kurulamadı! Lütfen bağlantı ayarlarınızı kontrol ediniz...");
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

bool TDM1::baglantiKur(const DatabaseConfig& cfg) {
    Uyarlama = QStringLiteral("1.0");
    Derleme = QStringLiteral("10");
    cfg_ = cfg;
    SunucuAdi = cfg.server;
    DatabaseAdi = cfg.database;
    DatabaseKullanici = cfg.user;
    DatabaseSifre = cfg.password;
    dialect_ = SqlDialect::create(cfg.driver);
    if (!dialect_) {
        baglantiHatasi_ = QStringLiteral("bilinmeyen veritabanı sürücüsü \"%1\"").arg(cfg.driver);
        return false;
    }
    return baglan();
}

bool TDM1::baglan() {
    if (!dialect_) return false;
    baglantiHatasi_.clear();
    auto basarisiz = [this](const QString& neden) {
        QString metin = neden.simplified();
        // Some drivers quote their connection string back; the password never goes further.
        if (!cfg_.password.isEmpty()) metin.replace(cfg_.password, QStringLiteral("********"));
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
    QSqlDatabase db = QSqlDatabase::addDatabase(dialect_->qtDriver(), connectionName_);
    if (!db.isValid())
        return basarisiz(
            QStringLiteral("Qt veritabanı sürücüsü %1 yüklenemedi").arg(dialect_->qtDriver()));
    dialect_->configureConnection(db, cfg_);
    if (!db.open()) return basarisiz(dbErrorText(db.lastError()));
    for (const QString& komut : dialect_->baglantiAyarKomutlari()) {
        QSqlQuery q(db);
        if (!q.exec(komut)) return basarisiz(dbErrorText(q.lastError()));
    }
    return true;
}

bool TDM1::baglantiyiTazele() {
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
QSqlQuery prepared(const TDM1& dm, const QString& sql, const QVariantList& binds) {
    QSqlQuery q(dm.baglanti());
    q.setForwardOnly(true);
    // Numeric values arrive as text, so money is never rounded through a binary double.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // A statement without parameters runs directly: PostgreSQL cannot prepare DDL, and a
    // SQL Server batch needs no preparing.
    if (binds.isEmpty()) {
        if (!q.exec(sql))
            throw DatabaseError(
                QStringLiteral("Veritabanı hatası: %1").arg(dbErrorText(q.lastError())));
        return q;
    }
    if (!q.prepare(sql))
        throw DatabaseError(
            QStringLiteral("Veritabanı hatası: %1").arg(dbErrorText(q.lastError())));
    for (const QVariant& v : binds) q.addBindValue(dm.dialect().baglanacakDeger(v));
    if (!q.exec())
        throw DatabaseError(
            QStringLiteral("Veritabanı hatası: %1").arg(dbErrorText(q.lastError())));
    return q;
}
}  // namespace

QList<QSqlRecord> TDM1::readAll(const QString& sql, const QVariantList& binds) const {
    QSqlQuery q = prepared(*this, sql, binds);
    QList<QSqlRecord> rows;
    while (q.next()) rows.append(q.record());
    if (q.lastError().isValid())
        throw DatabaseError(
            QStringLiteral("Veritabanı hatası: %1").arg(dbErrorText(q.lastError())));
    return rows;
}

int TDM1::exec(const QString& sql, const QVariantList& binds) const {
    QSqlQuery q = prepared(*this, sql, binds);
    return q.numRowsAffected();
}

QVariant TDM1::insert(const QString& sql, const QVariantList& binds) const {
    QSqlQuery q = prepared(*this, sql, binds);
    return q.lastInsertId();
}

void TDM1::transaction() const {
    QSqlDatabase db = baglanti();
    if (!db.transaction())
        throw DatabaseError(QStringLiteral("Veritabanı hatası: işlem başlatılamadı: %1")
                                .arg(dbErrorText(db.lastError())));
}

void TDM1::commit() const {
    QSqlDatabase db = baglanti();
    if (!db.commit())
        throw DatabaseError(QStringLiteral("Veritabanı hatası: işlem onaylanamadı: %1")
                                .arg(dbErrorText(db.lastError())));
}

void TDM1::rollback() const {
    baglanti().rollback();
}
