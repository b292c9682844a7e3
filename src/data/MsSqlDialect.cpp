#include "data/MsSqlDialect.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "data/SettingsTable.h"

namespace {
// The name the program introduces itself with to the server (seen in its session lists).
const QString kUygulamaAdi = QStringLiteral("ZorirEderer");
const QString kIstasyonAdi = QStringLiteral("ZORIREDERER");
const QString kFreeTdsAdi = QStringLiteral("FreeTDS");
const QString kFreeTdsKutuphanesi = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");

// ODBC's quoting of a value: braces, with a closing brace doubled.
QString odbcParantezli(const QString& deger) {
    QString d = deger;
    d.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + d + QLatin1Char('}');
}

bool surucuKayitliMi(const QString& ad) {
    QString klasor = qEnvironmentVariable("ODBCSYSINI");
    if (klasor.isEmpty()) klasor = QStringLiteral("/etc");
    QFile f(klasor + QStringLiteral("/odbcinst.ini"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    const QString bolum = QLatin1Char('[') + ad + QLatin1Char(']');
    while (!f.atEnd())
        if (QString::fromUtf8(f.readLine()).trimmed().compare(bolum, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
}  // namespace

QString MsSqlDialect::odbcSurucusu(const DatabaseConfig& cfg) {
    if (!cfg.odbcDriver.trimmed().isEmpty()) return cfg.odbcDriver.trimmed();
#ifdef Q_OS_WIN
    return QStringLiteral("SQL Server");
#else
    if (!surucuKayitliMi(kFreeTdsAdi) && QFileInfo::exists(kFreeTdsKutuphanesi))
        return kFreeTdsKutuphanesi;
    return kFreeTdsAdi;
#endif
}

bool MsSqlDialect::microsoftSurucusuMu(const QString& surucu) {
    static const QRegularExpression ad(
        QStringLiteral("^(ODBC Driver \\d+ for SQL Server|SQL Server Native Client [0-9.]+|"
                       "SQL Native Client|SQL Server)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kutuphane(QStringLiteral("(msodbcsql|sqlncli|sqlsrv32)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString s = surucu.trimmed();
    return ad.match(s).hasMatch() || kutuphane.match(QFileInfo(s).fileName()).hasMatch();
}

QString MsSqlDialect::baglantiSecenekleri(const DatabaseConfig& cfg) {
    return microsoftSurucusuMu(cfg.odbcDriver) ? QStringLiteral("SQL_ATTR_PACKET_SIZE=4096")
                                               : QString();
}

QString MsSqlDialect::baglantiMetni(const DatabaseConfig& cfg) {
    const QString surucu =
        cfg.odbcDriver.trimmed().isEmpty() ? kFreeTdsAdi : cfg.odbcDriver.trimmed();
    if (microsoftSurucusuMu(surucu)) {
        QStringList p;
        p << QStringLiteral("Driver=") + odbcParantezli(surucu);
        p << QStringLiteral("Server=") + cfg.server +
                 (cfg.port > 0 ? QStringLiteral(",%1").arg(cfg.port) : QString());
        p << QStringLiteral("Database=") + cfg.database;
        p << QStringLiteral("UID=") + cfg.user;
        p << QStringLiteral("PWD=") + odbcParantezli(cfg.password);
        // Driver 18 encrypts by default and refuses a server without a trusted certificate, so
        // the choice is always written out. An encrypted connection checks the certificate
        // unless the administrator accepts the server's own.
        if (cfg.encrypt) {
            p << QStringLiteral("Encrypt=yes");
            p << QStringLiteral("TrustServerCertificate=") +
                     (cfg.trustServerCertificate ? QStringLiteral("yes") : QStringLiteral("no"));
        } else {
            p << QStringLiteral("Encrypt=no");
        }
        // Single-byte text is translated between the server's code page and the client's.
        p << QStringLiteral("AutoTranslate=yes");
        p << QStringLiteral("APP=") + kUygulamaAdi;
        p << QStringLiteral("WSID=") + kIstasyonAdi;
        return p.join(QLatin1Char(';'));
    }
    const QString tds =
        cfg.tdsVersion.trimmed().isEmpty() ? Settings::TdsSurumu.deger() : cfg.tdsVersion.trimmed();
    QStringList p;
    p << QStringLiteral("DRIVER=") + odbcParantezli(surucu);
    p << QStringLiteral("SERVER=") + cfg.server;
    if (cfg.port > 0) p << QStringLiteral("PORT=%1").arg(cfg.port);
    p << QStringLiteral("DATABASE=") + cfg.database;
    p << QStringLiteral("UID=") + cfg.user;
    p << QStringLiteral("PWD=") + odbcParantezli(cfg.password);
    p << QStringLiteral("TDS_Version=") + tds;
    p << QStringLiteral("ClientCharset=UTF-8");
    p << QStringLiteral("PacketSize=4096");
    p << QStringLiteral("Encryption=") +
             (cfg.encrypt ? QStringLiteral("require") : QStringLiteral("off"));
    p << QStringLiteral("APP=") + kUygulamaAdi;
    p << QStringLiteral("WSID=") + kIstasyonAdi;
    return p.join(QLatin1Char(';'));
}

void MsSqlDialect::configureConnection(QSqlDatabase& db, const DatabaseConfig& cfg) const {
    DatabaseConfig c = cfg;
    c.odbcDriver = odbcSurucusu(cfg);
    db.setDatabaseName(baglantiMetni(c));
    db.setConnectOptions(baglantiSecenekleri(c));
}

QString MsSqlDialect::sonBirSaatSorgusu() const {
    return QStringLiteral(
        "SELECT GIDENMESAJLOGID,KIMEGITTI FROM GIDENMESAJLOG WHERE GONDERIMZAMANI > dateadd(hh, "
        "-1, getdate())");
}

QString MsSqlDialect::tabloVarSorgusu(const QString& tablo) const {
    return QStringLiteral("select 1 from  sysobjects where  id = object_id('%1') and   type = 'U'")
        .arg(tablo);
}

QString MsSqlDialect::tabloKimligiSorgusu(const QString& tablo) const {
    return QStringLiteral("SELECT id FROM SYSOBJECTS WHERE name = '") + tablo + QLatin1Char('\'');
}

QString MsSqlDialect::kolonVarSorgusu(const QString&, const QString&) const {
    // The add batch tests for the column itself, in the same round trip.
    return {};
}

QString MsSqlDialect::kolonEkleKomutu(const QString& tablo, const QString& kolon,
                                      const QString& tip, const QString& nullTanimi,
                                      const std::optional<QString>& varsayilan,
                                      const QString& tabloKimligi) const {
    QString s = QStringLiteral("if not exists (select 1 from syscolumns where name = '") + kolon +
                QStringLiteral("' AND id = ") + tabloKimligi + QStringLiteral(")") +
                QStringLiteral(" ALTER TABLE ") + tablo + QStringLiteral(" ADD ") + kolon +
                QLatin1Char(' ') + tip + QLatin1Char(' ') + nullTanimi;
    if (varsayilan) s += QStringLiteral(" DEFAULT ") + *varsayilan + QStringLiteral(" WITH VALUES");
    return s;
}

QString MsSqlDialect::kolonGenisligiSorgusu(const QString& tablo, const QString& kolon) const {
    return QStringLiteral(
               "select length from syscolumns where id = object_id('%1') and name = '%2'")
        .arg(tablo, kolon);
}

QString MsSqlDialect::kolonGenisletKomutu(const QString& tablo, const QString& kolon,
                                          int genislik) const {
    return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 varchar(%3) null")
        .arg(tablo, kolon)
        .arg(genislik);
}

QString MsSqlDialect::tabloOlusturKomutu(const TableDefinition& tablo) const {
    QStringList parcalar;
    for (const ColumnDefinition& k : tablo.kolonlar) {
        if (k.tip.endsWith(QLatin1String("identity")))
            parcalar << k.ad + QLatin1Char(' ') + k.tip;
        else if (k.ad == tablo.anahtar)
            parcalar << k.ad + QLatin1Char(' ') + k.tip + QStringLiteral(" not null");
        else
            parcalar << k.ad + QLatin1Char(' ') + k.tip + QStringLiteral(" null");
    }
    if (!tablo.anahtar.isEmpty())
        parcalar
            << QStringLiteral("constraint %1 primary key (%2)").arg(tablo.pkAdi(), tablo.anahtar);
    return QStringLiteral("CREATE TABLE ") + tablo.ad + QStringLiteral(" (") +
           parcalar.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList MsSqlDialect::yabanciAnahtarKomutlari(const TableDefinition& tablo) const {
    if (!tablo.yabanciAnahtar) return {};
    const ForeignKeyDefinition& fk = *tablo.yabanciAnahtar;
    return {QStringLiteral("alter table %1 add constraint %2 foreign key (%3) references %4 (%5)")
                .arg(tablo.ad, fk.ad, fk.kolon, fk.hedefTablo, fk.hedefKolon)};
}

QString MsSqlDialect::kimlikYazmaAcKomutu(const QString& tablo) const {
    return QStringLiteral("SET IDENTITY_INSERT %1 ON").arg(tablo);
}

QString MsSqlDialect::kimlikYazmaKapatKomutu(const QString& tablo) const {
    return QStringLiteral("SET IDENTITY_INSERT %1 OFF").arg(tablo);
}

QString MsSqlDialect::kontrolKilidiAlKomutu() const {
    // NOCOUNT only while the procedure runs, so that its inner counts do not come before the
    // result row, and the connection's later statements still report their row counts.
    return QStringLiteral(
        "SET NOCOUNT ON;\n"
        "DECLARE @Sonuc int;\n"
        "EXEC @Sonuc = sp_getapplock @Resource = N'ZorirEderer.Kontrol', @LockMode = N'Exclusive', "
        "@LockOwner = N'Session', @LockTimeout = 0;\n"
        "SET NOCOUNT OFF;\n"
        "SELECT @Sonuc AS SONUC");
}

QString MsSqlDialect::kontrolKilidiBirakKomutu() const {
    return QStringLiteral(
        "EXEC sp_releaseapplock @Resource = N'ZorirEderer.Kontrol', @LockOwner = N'Session'");
}

QString MsSqlDialect::veritabaniKimligiSorgusu() const {
    // The server's own name (not the alias or address a workstation connects by), the
    // database's name and its unique identifier.
    return QStringLiteral(
        "SELECT CONVERT(nvarchar(128), SERVERPROPERTY('ServerName')) + N'/' + DB_NAME() + N'/' + "
        "CONVERT(nvarchar(36), service_broker_guid) FROM sys.databases WHERE database_id = "
        "DB_ID()");
}

QString MsSqlDialect::columnTypesQuery(const QString& table) const {
    // The base type, so that a column of a user-defined alias type is read by what it holds.
    return QStringLiteral(
               "SELECT c.name, TYPE_NAME(c.system_type_id) FROM sys.columns c WHERE c.object_id "
               "= OBJECT_ID('%1') ORDER BY c.column_id")
        .arg(table);
}

QString MsSqlDialect::storedBytesExpression(const QString& column, const QString& type) const {
    // What a program stored is what the column holds, taken by the server as bytes before any
    // driver converts it: wide text as its UTF-16LE code units (a file loaded into a memo field
    // keeps its bytes there as code units), single-byte text as its code-page bytes, binary as
    // it is.
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("image"))
        return QStringLiteral("CAST(%1 AS varbinary(max))").arg(column);
    if (t == QLatin1String("ntext") || t == QLatin1String("nvarchar") ||
        t == QLatin1String("nchar"))
        return QStringLiteral("CAST(CAST(%1 AS nvarchar(max)) AS varbinary(max))").arg(column);
    if (t == QLatin1String("text") || t == QLatin1String("varchar") || t == QLatin1String("char"))
        return QStringLiteral("CAST(CAST(%1 AS varchar(max)) AS varbinary(max))").arg(column);
    return {};
}

QString MsSqlDialect::upgradeLockStatement(int timeoutMs) const {
    return QStringLiteral(
               "SET NOCOUNT ON;\n"
               "DECLARE @Sonuc int;\n"
               "EXEC @Sonuc = sp_getapplock @Resource = N'ZorirEderer.Yukseltme', @LockMode = "
               "N'Exclusive', @LockOwner = N'Session', @LockTimeout = %1;\n"
               "SET NOCOUNT OFF;\n"
               "SELECT @Sonuc AS SONUC")
        .arg(std::max(0, timeoutMs));
}

QString MsSqlDialect::upgradeUnlockStatement() const {
    return QStringLiteral(
        "EXEC sp_releaseapplock @Resource = N'ZorirEderer.Yukseltme', @LockOwner = N'Session'");
}
