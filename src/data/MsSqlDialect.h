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
    // no encryption unless asked, and the program's own application and workstation names. The
    // password is enclosed in braces with "}" doubled, so that ";" or "}" in it still connects.
    // Microsoft's drivers get their own keywords (port after a comma, Encrypt, automatic
    // translation of single-byte text); FreeTDS gets its keywords, 4096-byte packets, and a TDS
    // version and client character set under which Turkish text in varchar columns arrives
    // intact.
    static QString baglantiMetni(const DatabaseConfig& cfg);
    // The ODBC connection attributes set before connecting: Microsoft's drivers take the
    // 4096-byte packet size as an attribute, not as a keyword of the string.
    static QString baglantiSecenekleri(const DatabaseConfig& cfg);
    // True for Microsoft's own SQL Server drivers ("ODBC Driver 18 for SQL Server", "SQL Server
    // Native Client 11.0", the system's "SQL Server"), named or given by their library.
    static bool microsoftSurucusuMu(const QString& surucu);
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
    QString kontrolKilidiAlKomutu() const override;
    QString kontrolKilidiBirakKomutu() const override;
    QString veritabaniKimligiSorgusu() const override;
    QString kimlikYazmaKapatKomutu(const QString& tablo) const override;
    QString columnTypesQuery(const QString& table) const override;
    QString storedBytesExpression(const QString& column, const QString& type) const override;
    QString upgradeLockStatement(int timeoutMs) const override;
    QString upgradeUnlockStatement() const override;
    bool upgradeLockWaits() const override { return true; }
    QString randomIdentifierExpression() const override {
        return QStringLiteral("CONVERT(varchar(36), NEWID())");
    }
};
