#include "data/SchemaUpgrade.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <memory>

#include "data/DataModule.h"
#include "data/OwnTables.h"
#include "data/SettingsTable.h"
#include "data/SqlValue.h"
#include "os/FileLock.h"

namespace {
const QString kNull = QStringLiteral("null");

// Everything spliced into the upgrade's statements is one of the program's own constants; these
// checks keep it that way should a caller ever pass something else.
void validate(const QString& value, const QRegularExpression& pattern, const char* what) {
    if (!pattern.match(value).hasMatch())
        throw DatabaseError(QStringLiteral("Şema yükseltmesi: geçersiz %1 \"%2\"")
                                .arg(QString::fromUtf8(what), value));
}

void validateName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    validate(name, pattern, "ad");
}

void validateType(const QString& type) {
    static const QRegularExpression pattern(
        QStringLiteral("^[a-z]+( identity|\\(\\d+(,\\d+)?\\))?$"));
    validate(type, pattern, "tip");
}

void validateNullSpec(const QString& nullSpec) {
    static const QRegularExpression pattern(QStringLiteral("^(not )?null$"),
                                          QRegularExpression::CaseInsensitiveOption);
    validate(nullSpec, pattern, "boşluk tanımı");
}

void validateNumber(const QString& number) {
    static const QRegularExpression pattern(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    validate(number, pattern, "varsayılan değer");
}
}  // namespace

SchemaUpgrade::SchemaUpgrade(TDM1& dm) : dm_(dm) {}

// One upgrade at a time per database: several programs starting together on a database that
// was never upgraded would otherwise each test for a column, each find it missing and each add
// it, and all but one fail. The lock is the server's own (an application lock on SQL Server, an
// advisory lock on PostgreSQL, both held by this connection's session) or, on SQLite, an
// operating-system lock on a byte of the database file. The one that waits finds the work done.
class SchemaUpgrade::Lock {
public:
    explicit Lock(const TDM1& dm) : dm_(dm) {
        const SqlDialect& d = dm.dialect();
        const int seconds = std::max(0, dm.config().upgradeLockTimeout);
        const QDeadlineTimer deadline(std::chrono::seconds{seconds});
        const QString statement = d.upgradeLockStatement(seconds * 1000);
        bool taken = false;
        if (!statement.isEmpty()) {
            for (;;) {
                const QList<QSqlRecord> rows = dm.readAll(statement);
                if (!rows.isEmpty()) {
                    const QVariant v = rows.first().value(0);
                    taken = v.typeId() == QMetaType::Bool ? v.toBool() : SqlValue::integer(v) >= 0;
                }
                if (taken || d.upgradeLockWaits() || deadline.hasExpired()) break;
                QThread::msleep(100);
            }
            serverLock_ = taken;
        } else {
            const QString path = dm.config().path;
            // A database in memory has no other user; nor has a file not made yet.
            if (path.isEmpty() || path == QLatin1String(":memory:") || !QFileInfo::exists(path))
                return;
            fileLock_ = std::make_unique<OsFileByteLock>(path, OsFileByteLock::kUpgradeByte);
            taken = fileLock_->lockWithin(seconds * 1000);
            if (!taken && !fileLock_->error().isEmpty())
                throw DatabaseError(QStringLiteral("Şema yükseltmesi: %1").arg(fileLock_->error()));
        }
        if (!taken)
            throw DatabaseError(
                QStringLiteral("Şema yükseltmesi başlatılamadı: veritabanını %1 saniyedir başka "
                               "bir program yükseltiyor.")
                    .arg(seconds));
    }

    ~Lock() {
        if (fileLock_) fileLock_->unlock();
        if (!serverLock_) return;
        try {
            dm_.readAll(dm_.dialect().upgradeUnlockStatement());
        } catch (const DatabaseError&) {
            // The connection is gone, and the server's lock with it.
        }
    }

    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    const TDM1& dm_;
    bool serverLock_ = false;
    std::unique_ptr<OsFileByteLock> fileLock_;
};

void SchemaUpgrade::run() {
    const Lock lock(dm_);
    steps();
}

void SchemaUpgrade::steps() {
    // Columns the program reads (or keeps for the customs program) on its tables.
    KolonEkle(QStringLiteral("KALEMLER"), QStringLiteral("GIKALEMID"), QStringLiteral("int"),
              kNull);
    KolonEkle(QStringLiteral("GECICI"), QStringLiteral("KAPATANKULLANICI"), QStringLiteral("int"),
              kNull);
    KolonEkle(QStringLiteral("GECICI"), QStringLiteral("KAPATMAZAMANI"), QStringLiteral("datetime"),
              kNull);
    KolonEkle(QStringLiteral("GECICI"), QStringLiteral("ACIKLAMA"), QStringLiteral("varchar(255)"),
              kNull);
    KolonEkle(QStringLiteral("KULLANICI"), QStringLiteral("EPOSTA"), QStringLiteral("varchar(80)"),
              kNull);
    KolonEkle(QStringLiteral("KULLANICI"), QStringLiteral("CEPTEL"), QStringLiteral("varchar(13)"),
              kNull);
    KolonEkle(QStringLiteral("ADRES"), QStringLiteral("ILGILIEPOSTA"),
              QStringLiteral("varchar(80)"), kNull);
    KolonEkle(QStringLiteral("ADRES"), QStringLiteral("ILGILICEPTEL"),
              QStringLiteral("varchar(13)"), kNull);

    KolonEkleVarsayilan(QStringLiteral("ADRES"), QStringLiteral("TSC_MESAJGONDER"),
                        QStringLiteral("bit"), kNull, QStringLiteral("0"));
    KolonEkleVarsayilan(QStringLiteral("DOSYALAR"), QStringLiteral("TSC_MESAJGONDERILDI"),
                        QStringLiteral("bit"), kNull, QStringLiteral("1"));
    KolonEkleVarsayilan(QStringLiteral("DOSYALAR"), QStringLiteral("TSC_MANUELMESAJGONDER"),
                        QStringLiteral("bit"), kNull, QStringLiteral("0"));
    KolonEkleVarsayilan(QStringLiteral("SABITLER"), QStringLiteral("GECICIITHTESCILKONTROL"),
                        QStringLiteral("bit"), kNull, QStringLiteral("1"));
    KolonEkleVarsayilan(QStringLiteral("SABITLER"), QStringLiteral("GECICIIHRTESCILKONTROL"),
                        QStringLiteral("bit"), kNull, QStringLiteral("1"));
    KolonEkleVarsayilan(QStringLiteral("SABITLER"), QStringLiteral("GECICIMAILGONDERIMACIK"),
                        QStringLiteral("bit"), kNull, QStringLiteral("0"));
    KolonEkleVarsayilan(QStringLiteral("SABITLER"), QStringLiteral("ZORIREDERERVERSION"),
                        QStringLiteral("numeric(6,2)"), kNull, dm_.Derleme());

    writeBuildNumber();

    for (const TableDefinition& t :
         {OwnTables::messagePlan(), OwnTables::sentMessageLog(), OwnTables::settingsRow()})
        if (!tableExists(t.name)) createTable(t);

    // For settings tables made before the hourly cap existed.
    KolonEkleVarsayilan(QStringLiteral("MESAJAYAR"), Settings::SaatlikMailAdedi.name(),
                        QStringLiteral("int"), kNull,
                        QString::number(Settings::SaatlikMailAdedi.defaultValue));

    const TableDefinition alternatives = OwnTables::alternativeClosings();
    if (!tableExists(alternatives.name)) createTable(alternatives);

    // Steps added since the first release come after all of the first release's steps, which
    // keep their own order: a database upgraded by an older build sees the same statements.

    // The protected stored form of a password is longer than the password itself.
    widenPasswordColumn(QStringLiteral("EPOSTASIFRE"));
    widenPasswordColumn(QStringLiteral("SMSSIFRE"));

    // The Message-ID of every mail sent, so that a mail sent twice (after a crash) can be
    // recognised by its recipients and found in the log.
    KolonEkle(QStringLiteral("GIDENMESAJLOG"), QStringLiteral("MESAJID"),
              QStringLiteral("varchar(255)"), kNull);

    // What the drain remembers about queue rows that keep failing.
    const TableDefinition attempts = OwnTables::queueAttempts();
    if (!tableExists(attempts.name)) createTable(attempts);

    // How the latest check of every program ended, for --status.
    const TableDefinition checks = OwnTables::checkOutcomes();
    if (!tableExists(checks.name)) createTable(checks);
    // The database's own identifier, drawn once by the server, so that every workstation names
    // the database alike in its Message-IDs, by whatever path or host name it reaches it.
    const TableDefinition identity = OwnTables::databaseIdentity();
    if (!tableExists(identity.name)) createTable(identity);
    dm_.exec(QStringLiteral("INSERT INTO VERITABANIKIMLIK (KIMLIK) SELECT %1 WHERE NOT EXISTS "
                            "(SELECT 1 FROM VERITABANIKIMLIK)")
                 .arg(dm_.dialect().randomIdentifierExpression()));

    // How the mail account logs in (its password, or an OAuth2 token from its provider) and the
    // OAuth2 client, beside the SMTP settings, so every workstation sends with the same account.
    // A row without them logs in with its password, as before.
    addOAuthColumns();
}

void SchemaUpgrade::addOAuthColumns() {
    const QString table = QStringLiteral("MESAJAYAR");
    const QString shortText = QStringLiteral("varchar(255)");
    KolonEkle(table, Settings::SmtpAuthMethod.name(), QStringLiteral("varchar(20)"), kNull);
    KolonEkle(table, Settings::OAuthGrant.name(), QStringLiteral("varchar(30)"), kNull);
    KolonEkle(table, Settings::OAuthTokenUrl.name(), shortText, kNull);
    KolonEkle(table, Settings::OAuthDeviceUrl.name(), shortText, kNull);
    KolonEkle(table, Settings::OAuthAuthorizeUrl.name(), shortText, kNull);
    KolonEkle(table, Settings::OAuthClientId.name(), shortText, kNull);
    // Protected like the password: the stored form is longer than the secret.
    KolonEkle(table, Settings::OAuthClientSecret.name(), shortText, kNull);
    KolonEkle(table, Settings::OAuthScope.name(), shortText, kNull);
    // Providers give refresh tokens of a kilobyte and more; protected, a third longer again.
    KolonEkle(table, Settings::OAuthRefreshToken.name(),
              QStringLiteral("varchar(%1)").arg(kRefreshTokenColumnWidth), kNull);
}

void SchemaUpgrade::KolonEkle(const QString& Tablo, const QString& Kolon, const QString& Tip,
                              const QString& NullTanimi) {
    addColumn(Tablo, Kolon, Tip, NullTanimi, std::nullopt);
}

void SchemaUpgrade::KolonEkleVarsayilan(const QString& Tablo, const QString& Kolon,
                                        const QString& Tip, const QString& NullTanimi,
                                        const QString& Varsayilan) {
    validateNumber(Varsayilan);
    addColumn(Tablo, Kolon, Tip, NullTanimi, Varsayilan);
}

void SchemaUpgrade::addColumn(const QString& table, const QString& column, const QString& type,
                              const QString& nullSpec, const std::optional<QString>& defaultValue) {
    validateName(table);
    validateName(column);
    validateType(type);
    validateNullSpec(nullSpec);
    const SqlDialect& d = dm_.dialect();
    const QList<QSqlRecord> tables = dm_.readAll(d.tableIdQuery(table));
    // A customs table that is not there simply gets no columns.
    if (tables.isEmpty()) return;
    const QString identity = SqlValue::text(tables.first().value(0));
    const QString columnQuery = d.columnExistsQuery(table, column);
    if (!columnQuery.isEmpty() && !dm_.readAll(columnQuery).isEmpty()) return;
    dm_.exec(d.addColumnStatement(table, column, type, nullSpec, defaultValue, identity));
}

void SchemaUpgrade::writeBuildNumber() {
    const QList<QSqlRecord> rows =
        dm_.readAll(QStringLiteral("SELECT SABITID,ZORIREDERERVERSION FROM SABITLER"));
    if (rows.isEmpty()) return;
    const QSqlRecord& firstRow = rows.first();
    const double stored = SqlValue::real(firstRow.value(QStringLiteral("ZORIREDERERVERSION")));
    bool ok = false;
    double build = QLocale::system().toDouble(dm_.Derleme(), &ok);
    if (!ok) build = QLocale::c().toDouble(dm_.Derleme());
    if (stored == build) return;
    // Only the first row is the customs program's constants row; others stay as they are.
    dm_.exec(QStringLiteral("UPDATE SABITLER SET ZORIREDERERVERSION = ? WHERE SABITID = ?"),
             {build, firstRow.value(QStringLiteral("SABITID"))});
}

bool SchemaUpgrade::tableExists(const QString& table) {
    return !dm_.readAll(dm_.dialect().tableExistsQuery(table)).isEmpty();
}

void SchemaUpgrade::createTable(const TableDefinition& table) {
    const SqlDialect& d = dm_.dialect();
    dm_.exec(d.createTableStatement(table));
    for (const QString& statement : d.foreignKeyStatements(table)) dm_.exec(statement);
}

void SchemaUpgrade::widenPasswordColumn(const QString& column) {
    const QString table = QStringLiteral("MESAJAYAR");
    const SqlDialect& d = dm_.dialect();
    const QString query = d.columnWidthQuery(table, column);
    if (query.isEmpty()) return;  // the server bounds no text width
    const QList<QSqlRecord> rows = dm_.readAll(query);
    if (rows.isEmpty() || rows.first().value(0).isNull()) return;
    const qint64 width = SqlValue::integer(rows.first().value(0));
    // Only ever widens: an unbounded (-1) or already wide column stays as it is.
    if (width <= 0 || width >= kPasswordColumnWidth) return;
    dm_.exec(d.widenColumnStatement(table, column, kPasswordColumnWidth));
}
