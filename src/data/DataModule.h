#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "data/AppConfig.h"
#include "data/DatabaseError.h"
#include "data/SatirGorunumu.h"
#include "data/SqlDialect.h"

class QSqlQuery;
class SqliteKomutu;
class StatementCollector;

// The data module: the program's single gateway to the database. It owns the one connection
// and the version values. Every statement goes through exec/readAll, which read results whole,
// or satirSatirOku, which runs no other statement while its rows are read, so no two result
// sets are ever open on the connection at once.
//
// Statements are compiled once per connection and kept for the next call with the same text
// (compiling is most of the cost of a small query, and on a LAN each preparation is a round
// trip); a new connection starts with none. On SQLite, rows read one at a time come through
// SQLite's own interface, so a scan pays only for the columns it looks at.
class TDM1 {
public:
    TDM1();
    ~TDM1();  // DataModuleDestroy
    TDM1(const TDM1&) = delete;
    TDM1& operator=(const TDM1&) = delete;

    // The program's version and build number, set as the connection is made; the build
    // number is also recorded in SABITLER.ZORIREDERERVERSION.
    QString Uyarlama() const { return uyarlama_; }
    QString Derleme() const { return derleme_; }

    struct Sonuc {
        bool baglandi = false;    // false: the connection could not be made; start-up ends
        QString yukseltmeHatasi;  // a failing upgrade statement, with the database's own text
    };

    // "Veritabanı bağlantısı kurulamadı! ...", without the "HATA: " lead-in.
    static QString baglantiHatasiMetni();
    // Why the last connection attempt failed, in the driver's words (the password, should the
    // driver quote it, masked); empty after a successful one.
    QString baglantiHatasi() const { return baglantiHatasi_; }
    // baglantiHatasiMetni() with the reason after it.
    QString baglantiHatasiAyrintili() const;

    // Version values, connection, then the schema upgrade. A failing upgrade statement stops
    // the upgrade and is returned; start-up goes on.
    Sonuc DataModuleCreate(const DatabaseConfig& cfg);
    // Version values and connection, without the upgrade (tools and tests that drive the
    // upgrade themselves).
    bool baglantiKur(const DatabaseConfig& cfg);
    // Version values and dialect, and no connection: every statement goes to toplayici, which
    // records it and answers it from its description of the database. False for an unknown
    // driver. For reading what a run would send to a server no test can reach.
    bool toplayiciylaKur(const DatabaseConfig& cfg, StatementCollector& toplayici);
    // Opens the connection only (no upgrade): used again after a lost connection.
    bool baglan();
    // The one reconnect, before a check and after a failed one: a connection the server has
    // dropped since (a restart, a network break) is made again; one that still answers is left
    // as it is. True when the connection was made again here; throws DatabaseError with the
    // reason (also kept in baglantiHatasi()) when it cannot be.
    bool baglantiyiTazele();
    // The line that says the connection was made again.
    static QString reconnectedText();
    void DataModuleDestroy();

    bool acikMi() const;
    const SqlDialect& dialect() const { return *dialect_; }
    QSqlDatabase baglanti() const;
    // The connection parameters as given: server, database, login and its password (the only
    // copy the data module keeps).
    const DatabaseConfig& config() const { return cfg_; }

    // Runs a statement and reads every row into memory. Throws DatabaseError.
    QList<QSqlRecord> readAll(const QString& sql, const QVariantList& binds = {}) const;
    // Runs a statement; returns the number of rows affected. Throws DatabaseError.
    int exec(const QString& sql, const QVariantList& binds = {}) const;
    // Runs an INSERT and returns the new identity value where the driver reports it.
    QVariant insert(const QString& sql, const QVariantList& binds = {}) const;

    // Runs a statement and hands its rows to satir one at a time, without keeping them; satir
    // returns false to stop reading early. satir must not run statements of its own (SQL Server
    // keeps one result set open per connection). Throws DatabaseError.
    void satirSatirOku(const QString& sql, const QVariantList& binds,
                       const std::function<bool(const SatirGorunumu&)>& satir) const;

    void transaction() const;
    void commit() const;
    void rollback() const;

    // Statements sent on this data module's connections so far (transaction control included),
    // for the benchmarks.
    quint64 komutSayisi() const { return komutSayisi_; }
    // Of those, the ones whose rows were read through SQLite's own interface.
    quint64 sqliteOkumaSayisi() const { return sqliteOkumaSayisi_; }

private:
    // Runs sql with its values on the kept compiled statement (compiled now when there is none
    // or it is in use) and returns it; tutucu keeps it alive meanwhile. Throws DatabaseError.
    QSqlQuery& calistir(const QString& sql, const QVariantList& binds,
                        std::shared_ptr<QSqlQuery>& tutucu) const;
    // On SQLite: sql compiled (or the kept one), its values bound and started, read through
    // SQLite's own interface. Null where such a read is not possible (another database, a
    // value Qt's driver binds in its own way); the statement then goes through Qt. Throws
    // DatabaseError.
    std::shared_ptr<SqliteKomutu> sqliteKomutuBaslat(const QString& sql,
                                                     const QVariantList& binds) const;
    // Drops the kept statements; they belong to the connection that is being closed.
    void hazirKomutlariBirak() const;

    void surumDegerleriniKur(const DatabaseConfig& cfg);

    QString uyarlama_;
    QString derleme_;
    QString connectionName_;
    StatementCollector* toplayici_ = nullptr;
    DatabaseConfig cfg_;
    std::unique_ptr<SqlDialect> dialect_;
    mutable QHash<QString, std::shared_ptr<QSqlQuery>> hazirKomutlar_;
    mutable QHash<QString, std::shared_ptr<SqliteKomutu>> sqliteKomutlari_;
    mutable quint64 komutSayisi_ = 0;
    mutable quint64 sqliteOkumaSayisi_ = 0;
    QString baglantiHatasi_;
};
