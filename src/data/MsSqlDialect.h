#pragma once

#include "data/SqlDialect.h"

// Microsoft SQL Server through Qt's ODBC driver (FreeTDS on Linux). Produces the exact T-SQL the
// production database gets.
class MsSqlDialect final : public SqlDialect {
public:
    Kind kind() const override { return Kind::MsSql; }
    QString qtDriver() const override { return QStringLiteral("QODBC"); }
    void configureConnection(QSqlDatabase& db, const DatabaseConfig& cfg) const override;

    // The ODBC connection string: SQL Server authentication, server (and port), database,
    // 4096-byte packets, no encryption unless asked, the program's own application and
    // workstation names, and a TDS version and client character set under which Turkish text
    // in varchar columns arrives intact. The password is enclosed in braces with "}" doubled,
    // so that ";" or "}" in it still connects.
    static QString baglantiMetni(const DatabaseConfig& cfg);
    // The ODBC driver to load: the configured one, else FreeTDS by its registered name, else by
    // its library path when the driver manager does not know the name.
    static QString odbcSurucusu(const DatabaseConfig& cfg);

    QString sonBirSaatSorgusu() const override;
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
    QString kimlikYazmaAcKomutu(const QString& tablo) const override;
    QString kimlikYazmaKapatKomutu(const QString& tablo) const override;
};
