/*
 * Decodes one row of the open temporary-regime records statement into an IzlenenBeyanname. The
 * regime code picks the kind, the kind picks which address column names the firm, and the end
 * chosen from the two stored ends gives the days left from the run date. acikKayitlarSorgusu
 * supplies the statement whose column names oku reads.
 */
#include "declaration/IzlenenBeyanname.h"

#include <cmath>
#include <limits>

#include "data/SqlValue.h"

QString beyannameTuruMetni(BeyannameTuru kind) {
    switch (kind) {
        case BeyannameTuru::GeciciIthalat:
            return QStringLiteral("GEÇİCİ İTHALAT");
        case BeyannameTuru::GeciciIhracat:
            return QStringLiteral("GEÇİCİ İHRACAT");
        case BeyannameTuru::Diger:
            break;
    }
    // Diger, and any value outside the listed kinds, gives an empty text.
    return QString();
}

BeyannameTuru IzlenenBeyanname::turBelirle(const QString& rejimKodu) {
    // Only two characters count: "5300" gives GeciciIthalat, "2100" and "2300" GeciciIhracat; a
    // code shorter than two characters is compared whole and gives Diger.
    const QString ilkIki = rejimKodu.left(2);
    if (ilkIki == QLatin1String("53")) return BeyannameTuru::GeciciIthalat;
    if (ilkIki == QLatin1String("21") || ilkIki == QLatin1String("23"))
        return BeyannameTuru::GeciciIhracat;
    return BeyannameTuru::Diger;
}

QVariant IzlenenBeyanname::sureSonuDegeri(const QVariant& sureBitis, const QVariant& ekSureBitis) {
    // The extended end wins whenever it is set, even when it is earlier than the first end.
    return (ekSureBitis.isNull() || SqlValue::text(ekSureBitis).isEmpty()) ? sureBitis
                                                                           : ekSureBitis;
}

double IzlenenBeyanname::kalanGunKesirli(const QDateTime& sureSonu, const QDate& bugun) {
    // Whole calendar days plus the end's time of day, so a clock change inside the period does
    // not move the count.
    return static_cast<double>(bugun.daysTo(sureSonu.date())) +
           sureSonu.time().msecsSinceStartOfDay() / 86400000.0;
}

int IzlenenBeyanname::kalanGun(const QDateTime& sureSonu, const QDate& bugun) {
    if (!sureSonu.isValid()) return 0;
    // Cut toward zero: 2.75 gives 2 and -1.5 gives -1; results beyond int's range are pinned to
    // its ends.
    const double kesik = std::trunc(kalanGunKesirli(sureSonu, bugun));
    if (kesik > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (kesik < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(kesik);
}

IzlenenBeyanname IzlenenBeyanname::oku(const QSqlRecord& satir, const QDate& bugun) {
    using namespace SqlValue;
    const auto tamSayi = [&satir](const char* ad) {
        // Columns are looked up by name, so these must match the names acikKayitlarSorgusu
        // selects.
        return static_cast<int>(integer(satir.value(QLatin1String(ad))));
    };
    IzlenenBeyanname b;
    b.rejimKodu = text(satir.value(QStringLiteral("REJIMKODU")));
    b.kind = turBelirle(b.rejimKodu);
    b.geciciId = tamSayi("GECICIID");
    b.dosyaId = tamSayi("DOSYAID");
    // firmaId is set only for the two temporary kinds; for Diger it is left as it was.
    if (b.kind == BeyannameTuru::GeciciIthalat) b.firmaId = tamSayi("ALICIADRESID");
    if (b.kind == BeyannameTuru::GeciciIhracat) b.firmaId = tamSayi("GONDERICIADRESID");
    b.tescilNo = text(satir.value(QStringLiteral("TESCILNO")));
    b.dosyaYil = tamSayi("DOSYAYIL");
    b.dosyaNo = tamSayi("DOSYANO");
    b.tescilTarihi = dateTime(satir.value(QStringLiteral("TESCILTARIHI")));
    b.sureSonu = dateTime(sureSonuDegeri(satir.value(QStringLiteral("SUREBITISTARIHI")),
                                         satir.value(QStringLiteral("EKSUREBITISTARIHI"))));
    b.kacGunKaldi = kalanGun(b.sureSonu, bugun);
    b.beyannameOlusturan = tamSayi("BEYANNAMEOLUSTURAN");
    b.beyannameTescilAlan = tamSayi("BEYANNAMETESCILALAN");
    return b;
}

QString IzlenenBeyanname::acikKayitlarSorgusu() {
    // The LEFT JOIN keeps records whose DOSYAID matches no file, with every D column NULL; oku
    // reads only part of these columns.
    return QStringLiteral(
        "SELECT "
        "G.GECICIID,G.IZINTAKIPNO,G.IZINTAKIPTARIHI,G.SUREBITISTARIHI,G.EKSUREBITISTARIHI,G."
        "KAPATILDI,\n"
        "D.DOSYAID,D.DOSYAYIL,D.DOSYANO,D.ALICIADRESID,D.GONDERICIADRESID,D.TESCILNO,D."
        "TESCILTARIHI,D.REJIMKODU,D.GONDERILENGUMRUKKODU,D.BEYANNAMEOLUSTURAN,D."
        "BEYANNAMETESCILALAN\n"
        "FROM GECICI AS G\n"
        "LEFT JOIN DOSYALAR AS D ON G.DOSYAID = D.DOSYAID\n"
        "WHERE G.KAPATILDI = 0");
}
