#include "plan/MessagePlan.h"

#include <QFile>
#include <QSqlRecord>
#include <algorithm>

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "helpers/Clock.h"
#include "report/Cp1254.h"

namespace {

// The plan statement: the first line as given, then the filter with both values written as
// decimal integers (a negative day count with its minus sign).
QString planFiltreli(const QString& ilkSatir, int KonuTuru, int KacGunKala) {
    return ilkSatir + QStringLiteral("\nWHERE KONUTURU = ") + QString::number(KonuTuru) +
           QStringLiteral(" AND KACGUNKALA = ") + QString::number(KacGunKala);
}

const QString logEkle = QStringLiteral(
    "INSERT INTO GIDENMESAJLOG "
    "(KONUTURU,KACGUNKALA,MESAJTIPI,DOSYAID,KONU,MESAJ,EKI,KIMEGITTI,GONDERIMZAMANI,MESAJID)\n"
    "VALUES (?,?,?,?,?,?,?,?,?,?)");

}  // namespace

MessagePlan::MessagePlan(const TDM1& dm, const Clock& clock) : dm_(dm), clock_(clock) {}

QString MessagePlan::anaAnahtarSorgusu() {
    return QStringLiteral("SELECT SABITID,GECICIMAILGONDERIMACIK FROM SABITLER");
}

QString MessagePlan::planSorgusu(int KonuTuru, int KacGunKala) {
    return planFiltreli(
        QStringLiteral("SELECT MESAJPLANID,KONUTURU,KACGUNKALA,MESAJTIPI FROM MESAJPLAN"), KonuTuru,
        KacGunKala);
}

QString MessagePlan::alicilarSorgusu(int KonuTuru, int KacGunKala) {
    return planFiltreli(
        QStringLiteral("SELECT MESAJPLANID,KONUTURU,KACGUNKALA,MESAJTIPI,DOSYAYIOLUSTURANAGONDER,"
                       "DOSYAYITESCILEDENEGONDER,YONETICIYEGONDER,MUSTERIYEGONDER FROM MESAJPLAN"),
        KonuTuru, KacGunKala);
}

QString MessagePlan::logSorgusu() {
    return QStringLiteral(
        "SELECT * FROM GIDENMESAJLOG\n"
        "WHERE DOSYAID = :DOSYAID\n"
        "AND KONUTURU = :KONUTURU\n"
        "AND KACGUNKALA = :KACGUNKALA");
}

bool MessagePlan::MesajGidecek(int KonuTuru, int KacGunKala) {
    const QList<QSqlRecord> sabitler = dm_.readAll(anaAnahtarSorgusu());
    const bool acik =
        !sabitler.isEmpty() &&
        SqlValue::boolean(sabitler.first().value(QStringLiteral("GECICIMAILGONDERIMACIK")));
    if (!acik) return false;

    return !dm_.readAll(planSorgusu(KonuTuru, KacGunKala)).isEmpty();
}

QString MessagePlan::planliGunlerSorgusu(int KonuTuru) {
    return QStringLiteral("SELECT KACGUNKALA FROM MESAJPLAN WHERE KONUTURU = ") +
           QString::number(KonuTuru);
}

QString MessagePlan::gidenCiftlerSorgusu(int KonuTuru, const QSet<int>& gunler) {
    // Sorted, so the same plan gives the same text and the compiled statement is reused.
    QList<int> sirali(gunler.begin(), gunler.end());
    std::sort(sirali.begin(), sirali.end());
    QStringList sayilar;
    for (int g : sirali) sayilar << QString::number(g);
    return QStringLiteral("SELECT DOSYAID,KACGUNKALA FROM GIDENMESAJLOG WHERE KONUTURU = ") +
           QString::number(KonuTuru) + QStringLiteral(" AND KACGUNKALA IN (") +
           sayilar.join(QLatin1Char(',')) + QLatin1Char(')');
}

QSet<int> MessagePlan::planliGunler(int KonuTuru) {
    QSet<int> gunler;
    const QList<QSqlRecord> sabitler = dm_.readAll(anaAnahtarSorgusu());
    if (sabitler.isEmpty() ||
        !SqlValue::boolean(sabitler.first().value(QStringLiteral("GECICIMAILGONDERIMACIK"))))
        return gunler;
    dm_.forEachRow(planliGunlerSorgusu(KonuTuru), {}, [&gunler](const RowView& q) {
        gunler.insert(static_cast<int>(SqlValue::integer(q.value(0))));
        return true;
    });
    return gunler;
}

QSet<qint64> MessagePlan::gidenCiftler(int KonuTuru, const QSet<int>& gunler) {
    QSet<qint64> ciftler;
    if (gunler.isEmpty()) return ciftler;
    dm_.forEachRow(
        gidenCiftlerSorgusu(KonuTuru, gunler), {}, [&ciftler](const RowView& q) {
            ciftler.insert(ciftAnahtari(static_cast<int>(SqlValue::integer(q.value(0))),
                                        static_cast<int>(SqlValue::integer(q.value(1)))));
            return true;
        });
    return ciftler;
}

bool MessagePlan::MesajKimeGidecek(int KonuTuru, int KacGunKala, bool& Olusturan, bool& TescilEden,
                                   bool& Yonetici, bool& Musteri) {
    Olusturan = TescilEden = Yonetici = Musteri = false;
    const QList<QSqlRecord> plan = dm_.readAll(alicilarSorgusu(KonuTuru, KacGunKala));
    if (plan.isEmpty()) return false;
    const QSqlRecord& ilk = plan.first();
    Olusturan = SqlValue::boolean(ilk.value(QStringLiteral("DOSYAYIOLUSTURANAGONDER")));
    TescilEden = SqlValue::boolean(ilk.value(QStringLiteral("DOSYAYITESCILEDENEGONDER")));
    Yonetici = SqlValue::boolean(ilk.value(QStringLiteral("YONETICIYEGONDER")));
    Musteri = SqlValue::boolean(ilk.value(QStringLiteral("MUSTERIYEGONDER")));
    return true;
}

bool MessagePlan::MesajGitti(int DosyaID, int KonuTuru, int KacGunKala) {
    return !dm_.readAll(logSorgusu(), {DosyaID, KonuTuru, KacGunKala}).isEmpty();
}

void MessagePlan::MesajGittiKaydet(int DosyaID, int KonuTuru, int KacGunKala,
                                   const QString& Gonderilenler, const QString& Konu,
                                   const QString& Mesaj, const QString& Eki,
                                   const QString& mesajId) {
    logSatiriEkle(DosyaID, KonuTuru, KacGunKala, Gonderilenler, Konu, Mesaj, ekiIcerigiOku(Eki),
                  mesajId);
}

void MessagePlan::logSatiriEkle(int DosyaID, int KonuTuru, int KacGunKala,
                                const QString& Gonderilenler, const QString& Konu,
                                const QString& Mesaj, const QVariant& ekiIcerigi,
                                const QString& mesajId) {
    const QVariant eki =
        ekiIcerigi.isNull() ? QVariant(QMetaType::fromType<QString>()) : ekiIcerigi;
    const QVariant kimlik = mesajId.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                              : QVariant(kes(mesajId, MesajIdSiniri));
    const QString kimeGitti = kes(Gonderilenler, KimeGittiSiniri);
    // Nobody reads the new row's id: exec spares PostgreSQL the extra lastval() round trip.
    dm_.exec(logEkle, {KonuTuru, KacGunKala, 1, DosyaID, kes(Konu, KonuSiniri),
                       kes(Mesaj, MesajSiniri), eki, kimeGitti, clock_.now(), kimlik});
    if (logaYazildi) logaYazildi(kimeGitti);
}

QVariant MessagePlan::ekiIcerigiOku(const QString& dosyaYolu) {
    const QVariant yok(QMetaType::fromType<QString>());
    if (dosyaYolu.isEmpty()) return yok;
    QFile dosya(dosyaYolu);
    if (!dosya.exists() || !dosya.open(QIODevice::ReadOnly)) return yok;
    // Every byte value gets a character (the ones the code page leaves unassigned their control
    // character), so the text encodes back to exactly the bytes read.
    QString metin = Cp1254::decodeLossless(dosya.readAll());
    // An empty file is still a file: its row holds an empty text, not NULL.
    if (metin.isNull()) metin = QStringLiteral("");
    return metin;
}

QString MessagePlan::kes(const QString& metin, int sinir) {
    if (metin.size() <= sinir) return metin;
    QString kesik = metin.left(sinir);
    if (!kesik.isEmpty() && kesik.back().isHighSurrogate()) kesik.chop(1);
    return kesik;
}

QString MessagePlan::notuEkle(const QString& mesaj, const QString& notMetni) {
    if (notMetni.isEmpty()) return mesaj;
    const QString ayrac = QStringLiteral("\r\r");
    const QString kisaNot = kes(notMetni, NotSiniri);
    return kes(mesaj, MesajSiniri - int(ayrac.size() + kisaNot.size())) + ayrac + kisaNot;
}
