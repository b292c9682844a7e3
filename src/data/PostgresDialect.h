#pragma once

#include "data/SqlDialect.h"

// A PostgreSQL server (benchmarks and tests against a real server). Unquoted names fold to lower
// case there, so catalog lookups compare with lower(). Flags are smallint, so that the 0/1
// values the customs program writes and compares stay plain integers.
class PostgresDialect final : public SqlDialect {
public:
    Kind kind() const override { return Kind::Postgres; }
    QString qtDriver() const override { return QStringLiteral("QPSQL"); }
    void configureConnection(QSqlDatabase& db, const DatabaseConfig& cfg) const override;
    QStringList baglantiAyarKomutlari(const DatabaseConfig& cfg) const override;

    // The statement that gives the session the workstation's time zone: by its name, or by its
    // present offset from UTC when the system names it in a form that is no zone name.
    static QString saatDilimiKomutu(const QByteArray& dilimAdi, int utcFarkiSaniye);

    // SQL Server's type word as PostgreSQL writes it.
    static QString tip(const QString& tsqlTipi);

    QString metinEsitKosulu(const QString& kolon) const override;
    QString metinDoluKosulu(const QString& kolon) const override;
    QString sonBirSaatSorgusu() const override;
    QVariant baglanacakDeger(const QVariant& v) const override;
    QString tabloVarSorgusu(const QString& tablo) const override;
    QString tabloKimligiSorgusu(const QString& tablo) const override;
    QString kolonVarSorgusu(const QString& tablo, const QString& kolon) const override;
    QString kolonEkleKomutu(const QString& tablo, const QString& kolon, const QString& tip,
                            const QString& nullTanimi, const std::optional<QString>& varsayilan,
                            const QString& tabloKimligi) const override;
    QString kolonGenisligiSorgusu(const QString& tablo, const QString& kolon) const override;
    QString kolonGenisletKomutu(const QString& tablo, const QString& kolon,
                                int genislik) const override;
    QString tabloOlusturKomutu(const TableDefinition& tablo) const override;
    QStringList yabanciAnahtarKomutlari(const TableDefinition& tablo) const override;
    QString kimlikSayaciKomutu(const QString& tablo, const QString& kolon) const override;
    QString kontrolKilidiAlKomutu() const override;
    QString kontrolKilidiBirakKomutu() const override;
    QString veritabaniKimligiSorgusu() const override;

    // The advisory lock's key: the bytes of "ZorKntrl" read as one number, so that it does not
    // meet the keys other programs on the same database might use.
    static constexpr qint64 kKontrolKilidiAnahtari = 6516552854129635948;
    // The upgrade lock's key: the bytes of "ZorYkslt".
    static constexpr qint64 kUpgradeLockKey = 0x5A6F72596B736C74;
    QString columnTypesQuery(const QString& table) const override;
    QString storedBytesExpression(const QString& column, const QString& type) const override;
    QString upgradeLockStatement(int timeoutMs) const override;
    QString upgradeUnlockStatement() const override;
    QString randomIdentifierExpression() const override {
        return QStringLiteral("gen_random_uuid()::text");
    }
};
