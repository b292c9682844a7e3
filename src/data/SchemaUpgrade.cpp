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
void dogrula(const QString& deger, const QRegularExpression& bicim, const char* neyin) {
    if (!bicim.match(deger).hasMatch())
        throw DatabaseError(QStringLiteral("Şema yükseltmesi: geçersiz %1 \"%2\"")
                                .arg(QString::fromUtf8(neyin), deger));
}

void adDogrula(const QString& ad) {
    static const QRegularExpression bicim(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    dogrula(ad, bicim, "ad");
}

void tipDogrula(const QString& tip) {
    static const QRegularExpression bicim(
        QStringLiteral("^[a-z]+( identity|\\(\\d+(,\\d+)?\\))?$"));
    dogrula(tip, bicim, "tip");
}

void nullDogrula(const QString& nullTanimi) {
    static const QRegularExpression bicim(QStringLiteral("^(not )?null$"),
                                          QRegularExpression::CaseInsensitiveOption);
    dogrula(nullTanimi, bicim, "boşluk tanımı");
}

void sayiDogrula(const QString& sayi) {
    static const QRegularExpression bicim(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    dogrula(sayi, bicim, "varsayılan değer");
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

void SchemaUpgrade::calistir() {
    const Lock lock(dm_);
    adimlar();
}

void SchemaUpgrade::adimlar() {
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

    surumNumarasiniYaz();

    for (const TableDefinition& t :
         {OwnTables::mesajPlan(), OwnTables::gidenMesajLog(), OwnTables::mesajAyar()})
        if (!tabloVar(t.ad)) tabloOlustur(t);

    // For settings tables made before the hourly cap existed.
    KolonEkleVarsayilan(QStringLiteral("MESAJAYAR"), Settings::SaatlikMailAdedi.ad(),
                        QStringLiteral("int"), kNull,
                        QString::number(Settings::SaatlikMailAdedi.varsayilan));

    const TableDefinition alternatif = OwnTables::geciciAlternatif();
    if (!tabloVar(alternatif.ad)) tabloOlustur(alternatif);

    // Steps added since the first release come after all of the first release's steps, which
    // keep their own order: a database upgraded by an older build sees the same statements.

    // The protected stored form of a password is longer than the password itself.
    sifreKolonunuGenislet(QStringLiteral("EPOSTASIFRE"));
    sifreKolonunuGenislet(QStringLiteral("SMSSIFRE"));

    // The Message-ID of every mail sent, so that a mail sent twice (after a crash) can be
    // recognised by its recipients and found in the log.
    KolonEkle(QStringLiteral("GIDENMESAJLOG"), QStringLiteral("MESAJID"),
              QStringLiteral("varchar(255)"), kNull);

    // What the drain remembers about queue rows that keep failing.
    const TableDefinition denemeler = OwnTables::kuyrukDenemeleri();
    if (!tabloVar(denemeler.ad)) tabloOlustur(denemeler);

    // How the latest check of every program ended, for --status.
    const TableDefinition checks = OwnTables::checkOutcomes();
    if (!tabloVar(checks.ad)) tabloOlustur(checks);
    // The database's own identifier, drawn once by the server, so that every workstation names
    // the database alike in its Message-IDs, by whatever path or host name it reaches it.
    const TableDefinition kimlik = OwnTables::databaseIdentity();
    if (!tabloVar(kimlik.ad)) tabloOlustur(kimlik);
    dm_.exec(QStringLiteral("INSERT INTO VERITABANIKIMLIK (KIMLIK) SELECT %1 WHERE NOT EXISTS "
                            "(SELECT 1 FROM VERITABANIKIMLIK)")
                 .arg(dm_.dialect().randomIdentifierExpression()));
}

void SchemaUpgrade::KolonEkle(const QString& Tablo, const QString& Kolon, const QString& Tip,
                              const QString& NullTanimi) {
    kolonEkle(Tablo, Kolon, Tip, NullTanimi, std::nullopt);
}

void SchemaUpgrade::KolonEkleVarsayilan(const QString& Tablo, const QString& Kolon,
                                        const QString& Tip, const QString& NullTanimi,
                                        const QString& Varsayilan) {
    sayiDogrula(Varsayilan);
    kolonEkle(Tablo, Kolon, Tip, NullTanimi, Varsayilan);
}

void SchemaUpgrade::kolonEkle(const QString& tablo, const QString& kolon, const QString& tip,
                              const QString& nullTanimi, const std::optional<QString>& varsayilan) {
    adDogrula(tablo);
    adDogrula(kolon);
    tipDogrula(tip);
    nullDogrula(nullTanimi);
    const SqlDialect& d = dm_.dialect();
    const QList<QSqlRecord> tablolar = dm_.readAll(d.tabloKimligiSorgusu(tablo));
    // A customs table that is not there simply gets no columns.
    if (tablolar.isEmpty()) return;
    const QString kimlik = SqlValue::text(tablolar.first().value(0));
    const QString kolonSorgusu = d.kolonVarSorgusu(tablo, kolon);
    if (!kolonSorgusu.isEmpty() && !dm_.readAll(kolonSorgusu).isEmpty()) return;
    dm_.exec(d.kolonEkleKomutu(tablo, kolon, tip, nullTanimi, varsayilan, kimlik));
}

void SchemaUpgrade::surumNumarasiniYaz() {
    const QList<QSqlRecord> satirlar =
        dm_.readAll(QStringLiteral("SELECT SABITID,ZORIREDERERVERSION FROM SABITLER"));
    if (satirlar.isEmpty()) return;
    const QSqlRecord& ilk = satirlar.first();
    const double kayitli = SqlValue::real(ilk.value(QStringLiteral("ZORIREDERERVERSION")));
    bool ok = false;
    double derleme = QLocale::system().toDouble(dm_.Derleme(), &ok);
    if (!ok) derleme = QLocale::c().toDouble(dm_.Derleme());
    if (kayitli == derleme) return;
    // Only the first row is the customs program's constants row; others stay as they are.
    dm_.exec(QStringLiteral("UPDATE SABITLER SET ZORIREDERERVERSION = ? WHERE SABITID = ?"),
             {derleme, ilk.value(QStringLiteral("SABITID"))});
}

bool SchemaUpgrade::tabloVar(const QString& tablo) {
    return !dm_.readAll(dm_.dialect().tabloVarSorgusu(tablo)).isEmpty();
}

void SchemaUpgrade::tabloOlustur(const TableDefinition& tablo) {
    const SqlDialect& d = dm_.dialect();
    dm_.exec(d.tabloOlusturKomutu(tablo));
    for (const QString& komut : d.yabanciAnahtarKomutlari(tablo)) dm_.exec(komut);
}

void SchemaUpgrade::sifreKolonunuGenislet(const QString& kolon) {
    const QString tablo = QStringLiteral("MESAJAYAR");
    const SqlDialect& d = dm_.dialect();
    const QString sorgu = d.kolonGenisligiSorgusu(tablo, kolon);
    if (sorgu.isEmpty()) return;  // the server bounds no text width
    const QList<QSqlRecord> satirlar = dm_.readAll(sorgu);
    if (satirlar.isEmpty() || satirlar.first().value(0).isNull()) return;
    const qint64 genislik = SqlValue::integer(satirlar.first().value(0));
    // Only ever widens: an unbounded (-1) or already wide column stays as it is.
    if (genislik <= 0 || genislik >= kSifreKolonGenisligi) return;
    dm_.exec(d.kolonGenisletKomutu(tablo, kolon, kSifreKolonGenisligi));
}
