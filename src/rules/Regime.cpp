/*
 * Classifies a declaration by its regime code and builds the open temporary-regime records the
 * deadline scan works on. oku takes one row of acikKayitlarSorgusu's statement and lets belirle
 * pick the type and the customer company. It then chooses the effective end date and counts the
 * days left with kalanGun. raporBilgisi copies those results into the report's declaration data.
 */
#include "rules/Regime.h"

#include <cmath>
#include <limits>

#include "data/SqlValue.h"

QString Rejim::geciciIthalat() {
    return QStringLiteral("GEÇİCİ İTHALAT");
}
QString Rejim::geciciIhracat() {
    return QStringLiteral("GEÇİCİ İHRACAT");
}

// Only the first two characters decide. "53" gives a temporary import for the consignee, and "21"
// or "23" a temporary export for the consignor. Any other code, including an empty or
// one-character one, leaves the defaults: not temporary, empty type and firmaId 0.
Rejim Rejim::belirle(const QString& rejimKodu, int aliciAdresId, int gondericiAdresId) {
    Rejim r;
    const QString ilkIki = rejimKodu.left(2);
    if (ilkIki == QLatin1String("53")) {
        r.gecici = true;
        r.ithalat = true;
        r.beyannameTuru = geciciIthalat();
        r.firmaId = aliciAdresId;
    } else if (ilkIki == QLatin1String("21") || ilkIki == QLatin1String("23")) {
        r.gecici = true;
        r.beyannameTuru = geciciIhracat();
        r.firmaId = gondericiAdresId;
    }
    return r;
}

// For a run date of 1 March and an end of 3 March 18:00 the count is 2 + 0.75, cut to 2. An end of
// 28 February 12:00 gives -1 + 0.5 = -0.5, cut toward zero to 0, so a record only goes negative
// once it is a full day overdue. An invalid end gives 0, and results beyond int are clamped to its
// limits.
int GeciciKayit::kalanGun(const QDateTime& sureSonu, const QDate& bugun) {
    if (!sureSonu.isValid()) return 0;
    // Whole calendar days plus the end's time of day, so a clock change inside the period does
    // not move the count.
    const double gun = static_cast<double>(bugun.daysTo(sureSonu.date())) +
                       sureSonu.time().msecsSinceStartOfDay() / 86400000.0;
    const double kesik = std::trunc(gun);
    if (kesik > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (kesik < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(kesik);
}

GeciciKayit GeciciKayit::oku(const QSqlRecord& satir, const QDate& bugun) {
    using namespace SqlValue;
    GeciciKayit k;
    k.satir = satir;
    k.rejim =
        Rejim::belirle(text(satir.value(QStringLiteral("REJIMKODU"))),
                       static_cast<int>(integer(satir.value(QStringLiteral("ALICIADRESID")))),
                       static_cast<int>(integer(satir.value(QStringLiteral("GONDERICIADRESID")))));
    const QVariant ek = satir.value(QStringLiteral("EKSUREBITISTARIHI"));
    // An extension that is NULL or empty text falls back to SUREBITISTARIHI. Any other extension
    // wins, even one earlier than the original end.
    k.sureSonu = (ek.isNull() || text(ek).isEmpty())
                     ? dateTime(satir.value(QStringLiteral("SUREBITISTARIHI")))
                     : dateTime(ek);
    k.kacGunKaldi = kalanGun(k.sureSonu, bugun);
    return k;
}

BeyannameBilgisi GeciciKayit::raporBilgisi() const {
    using namespace SqlValue;
    BeyannameBilgisi b;
    b.dosyaId = static_cast<int>(integer(satir.value(QStringLiteral("DOSYAID"))));
    b.beyannameTuru = rejim.beyannameTuru;
    b.firmaId = rejim.firmaId;
    b.tescilNo = text(satir.value(QStringLiteral("TESCILNO")));
    b.tescilTarihi = dateTime(satir.value(QStringLiteral("TESCILTARIHI")));
    b.sureSonu = sureSonu;
    return b;
}

// The left join keeps a GECICI row whose file is missing, with its D columns NULL. The selected
// column names are the ones oku and raporBilgisi read by name, so they must change together.
QString GeciciKayit::acikKayitlarSorgusu() {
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
