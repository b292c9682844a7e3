#pragma once

#include "data/SqlDialect.h"

// The embedded SQLite file (demo, evaluation, tests). SQLite accepts SQL Server's type words as
// they are (they only steer its type affinity) and bounds no text width.
class SqliteDialect final : public SqlDialect {
public:
    Kind kind() const override { return Kind::Sqlite; }
    QString qtDriver() const override { return QStringLiteral("QSQLITE"); }
    void configureConnection(QSqlDatabase& db, const DatabaseConfig& cfg) const override;
    QStringList baglantiAyarKomutlari(const DatabaseConfig& cfg) const override;

    // True when the database file has more than one name (hard links).
    static bool birdenCokAdliMi(const QString& path);
    // SQLite's own date-time text, which its date functions produce and compare with.
    static QString tarihSaatMetni(const QDateTime& dt);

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
    QString columnTypesQuery(const QString& table) const override;
    QString storedBytesExpression(const QString& column, const QString& type) const override;
    QString randomIdentifierExpression() const override {
        return QStringLiteral("lower(hex(randomblob(16)))");
    }
};
