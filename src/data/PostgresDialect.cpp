#include "data/PostgresDialect.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>
#include <cstdlib>

void PostgresDialect::configureConnection(QSqlDatabase& db, const DatabaseConfig& cfg) const {
    db.setHostName(cfg.server);
    if (cfg.port > 0) db.setPort(cfg.port);
    db.setDatabaseName(cfg.database);
    db.setUserName(cfg.user);
    db.setPassword(cfg.password);
}

QStringList PostgresDialect::baglantiAyarKomutlari(const DatabaseConfig&) const {
    // LOCALTIMESTAMP, which the hourly window compares the log's local times with, follows the
    // session's time zone, and that is the server's (often UTC) unless set: the window would be
    // off by hours.
    const QDateTime simdi = QDateTime::currentDateTime();
    return {saatDilimiKomutu(QTimeZone::systemTimeZoneId(), simdi.offsetFromUtc())};
}

QString PostgresDialect::saatDilimiKomutu(const QByteArray& dilimAdi, int utcFarkiSaniye) {
    // The name goes into the statement, so only the characters zone names are made of pass.
    static const QRegularExpression ad(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_+\\-]*(/[A-Za-z0-9_+\\-]+)*$"));
    const QString isim = QString::fromLatin1(dilimAdi);
    if (ad.match(isim).hasMatch()) return QStringLiteral("SET TIME ZONE '%1'").arg(isim);
    const int dakika = std::abs(utcFarkiSaniye) / 60;
    return QStringLiteral("SET TIME ZONE INTERVAL '%1%2:%3' HOUR TO MINUTE")
        .arg(utcFarkiSaniye < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(dakika / 60, 2, 10, QLatin1Char('0'))
        .arg(dakika % 60, 2, 10, QLatin1Char('0'));
}

QString PostgresDialect::tip(const QString& tsqlTipi) {
    const QString t = tsqlTipi.trimmed().toLower();
    if (t == QLatin1String("bit")) return QStringLiteral("smallint");
    if (t == QLatin1String("datetime")) return QStringLiteral("timestamp");
    if (t == QLatin1String("ntext")) return QStringLiteral("text");
    return tsqlTipi;
}

QString PostgresDialect::sonBirSaatSorgusu() const {
    // The log holds local times without a zone, so the window is taken in local time as well:
    // the session has the workstation's time zone (set at connect).
    return QStringLiteral(
        "SELECT GIDENMESAJLOGID,KIMEGITTI FROM GIDENMESAJLOG WHERE GONDERIMZAMANI > "
        "LOCALTIMESTAMP - INTERVAL '1 hour'");
}

QVariant PostgresDialect::baglanacakDeger(const QVariant& v) const {
    // Qt sends a QDateTime converted to UTC; the columns hold the workstation's local time
    // without a zone, so the local wall-clock text is sent instead.
    if (!v.isNull() && v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return v;
}

QString PostgresDialect::tabloVarSorgusu(const QString& tablo) const {
    return QStringLiteral(
               "SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
               "AND table_name = lower('%1') AND table_type = 'BASE TABLE'")
        .arg(tablo);
}

QString PostgresDialect::tabloKimligiSorgusu(const QString& tablo) const {
    return QStringLiteral("SELECT oid FROM pg_class WHERE oid = to_regclass('%1')").arg(tablo);
}

QString PostgresDialect::kolonVarSorgusu(const QString& tablo, const QString& kolon) const {
    return QStringLiteral(
               "SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() "
               "AND table_name = lower('%1') AND column_name = lower('%2')")
        .arg(tablo, kolon);
}

QString PostgresDialect::kolonEkleKomutu(const QString& tablo, const QString& kolon,
                                         const QString& tipAdi, const QString& nullTanimi,
                                         const std::optional<QString>& varsayilan,
                                         const QString&) const {
    // A column added with a default shows that default in every existing row.
    QString s = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3 %4")
                    .arg(tablo, kolon, tip(tipAdi), nullTanimi);
    if (varsayilan) s += QStringLiteral(" DEFAULT ") + *varsayilan;
    return s;
}

QString PostgresDialect::kolonGenisligiSorgusu(const QString& tablo, const QString& kolon) const {
    return QStringLiteral(
               "SELECT character_maximum_length FROM information_schema.columns WHERE "
               "table_schema = current_schema() AND table_name = lower('%1') AND column_name = "
               "lower('%2')")
        .arg(tablo, kolon);
}

QString PostgresDialect::kolonGenisletKomutu(const QString& tablo, const QString& kolon,
                                             int genislik) const {
    return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE varchar(%3)")
        .arg(tablo, kolon)
        .arg(genislik);
}

QString PostgresDialect::tabloOlusturKomutu(const TableDefinition& tablo) const {
    QStringList parcalar;
    for (const ColumnDefinition& k : tablo.kolonlar) {
        if (k.tip.endsWith(QLatin1String("identity"))) {
            parcalar << QStringLiteral("%1 integer GENERATED BY DEFAULT AS IDENTITY").arg(k.ad);
        } else if (k.ad == tablo.anahtar) {
            parcalar << QStringLiteral("%1 %2 NOT NULL").arg(k.ad, tip(k.tip));
        } else {
            parcalar << k.ad + QLatin1Char(' ') + tip(k.tip) + QStringLiteral(" null");
        }
    }
    if (!tablo.anahtar.isEmpty())
        parcalar
            << QStringLiteral("CONSTRAINT %1 PRIMARY KEY (%2)").arg(tablo.pkAdi(), tablo.anahtar);
    return QStringLiteral("CREATE TABLE ") + tablo.ad + QStringLiteral(" (") +
           parcalar.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList PostgresDialect::yabanciAnahtarKomutlari(const TableDefinition& tablo) const {
    if (!tablo.yabanciAnahtar) return {};
    const ForeignKeyDefinition& fk = *tablo.yabanciAnahtar;
    return {QStringLiteral("alter table %1 add constraint %2 foreign key (%3) references %4 (%5)")
                .arg(tablo.ad, fk.ad, fk.kolon, fk.hedefTablo, fk.hedefKolon)};
}

QString PostgresDialect::kimlikSayaciKomutu(const QString& tablo, const QString& kolon) const {
    return QStringLiteral(
               "SELECT setval(pg_get_serial_sequence(lower('%1'), lower('%2')), "
               "COALESCE((SELECT MAX(%2) FROM %1), 0) + 1, false)")
        .arg(tablo, kolon);
}

QString PostgresDialect::kontrolKilidiAlKomutu() const {
    return QStringLiteral("SELECT pg_try_advisory_lock(%1)").arg(kKontrolKilidiAnahtari);
}

QString PostgresDialect::kontrolKilidiBirakKomutu() const {
    return QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kKontrolKilidiAnahtari);
}

QString PostgresDialect::veritabaniKimligiSorgusu() const {
    // The cluster's own identifier, fixed when it was created, and the database's number in it.
    return QStringLiteral(
        "SELECT (SELECT system_identifier FROM pg_control_system())::text || '/' || "
        "d.oid::text FROM pg_database d WHERE d.datname = current_database()");
}

QString PostgresDialect::metinEsitKosulu(const QString& kolon) const {
    // rtrim drops the blanks SQL Server would not see; lower folds case as the database's
    // locale does.
    return QStringLiteral("lower(rtrim(%1)) = lower(rtrim(?))").arg(kolon);
}

QString PostgresDialect::metinDoluKosulu(const QString& kolon) const {
    return QStringLiteral("rtrim(%1) <> ''").arg(kolon);
}

QString PostgresDialect::columnTypesQuery(const QString& table) const {
    return QStringLiteral(
               "SELECT column_name, data_type FROM information_schema.columns WHERE table_schema "
               "= current_schema() AND table_name = lower('%1') ORDER BY ordinal_position")
        .arg(table);
}

QString PostgresDialect::storedBytesExpression(const QString& column, const QString& type) const {
    // bytea as it is. Text in the database's own encoding, as the server keeps it: the client
    // would otherwise receive it converted to UTF-8 (and a SQL_ASCII database's bytes that are
    // no UTF-8 would not survive that).
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("text") || t == QLatin1String("character varying") ||
        t == QLatin1String("character"))
        return QStringLiteral("convert_to(%1, getdatabaseencoding())").arg(column);
    return {};
}

QString PostgresDialect::upgradeLockStatement(int) const {
    return QStringLiteral("SELECT pg_try_advisory_lock(%1)").arg(kUpgradeLockKey);
}

QString PostgresDialect::upgradeUnlockStatement() const {
    return QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kUpgradeLockKey);
}
