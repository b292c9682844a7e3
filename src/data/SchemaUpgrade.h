#pragma once

#include <QString>
#include <optional>

class TDM1;
struct TableDefinition;

// The upgrade run at every start: columns the program needs on the customs tables, the build
// number in SABITLER, and the program's own tables. Idempotent; a column that exists keeps its
// type. A failing statement throws DatabaseError with the database's own text; the steps done
// so far stay done. It runs under a lock of the database, so that programs starting together
// upgrade one after another; one that cannot get the lock within the configured time
// (DatabaseConfig::upgradeLockTimeout) throws DatabaseError and upgrades nothing.
class SchemaUpgrade {
public:
    // Width of the two password columns of MESAJAYAR: a password of up to 100 characters in its
    // protected stored form needs this much room.
    static constexpr int kPasswordColumnWidth = 255;
    // Width of the OAuth2 client secret's column and of the refresh token's.
    static constexpr int kClientSecretColumnWidth = 255;
    static constexpr int kRefreshTokenColumnWidth = 4000;

    explicit SchemaUpgrade(TDM1& dm);

    void run();

    void KolonEkle(const QString& Tablo, const QString& Kolon, const QString& Tip,
                   const QString& NullTanimi);
    void KolonEkleVarsayilan(const QString& Tablo, const QString& Kolon, const QString& Tip,
                             const QString& NullTanimi, const QString& Varsayilan);

private:
    class Lock;
    void steps();
    void addColumn(const QString& table, const QString& column, const QString& type,
                   const QString& nullSpec, const std::optional<QString>& defaultValue);
    void writeBuildNumber();
    bool tableExists(const QString& table);
    void createTable(const TableDefinition& table);
    void widenPasswordColumn(const QString& column);
    void addOAuthColumns();

    TDM1& dm_;
};
