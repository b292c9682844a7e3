/*
 * Turns one row of the open temporary-regime records statement into a WatchedDeclaration. The
 * regime code decides the kind, the kind decides which address column is the customer, and the end
 * picked from the two stored ends yields the days left from the run date. openRecordsQuery
 * provides the statement whose column names read looks up.
 */
#include "declaration/WatchedDeclaration.h"

#include <cmath>
#include <limits>

#include "data/SqlValue.h"

QString declarationKindText(BeyannameTuru kind) {
    switch (kind) {
        case BeyannameTuru::TemporaryImport:
            return QStringLiteral("GEÇİCİ İTHALAT");
        case BeyannameTuru::TemporaryExport:
            return QStringLiteral("GEÇİCİ İHRACAT");
        case BeyannameTuru::Other:
            break;
    }
    // Other, and any value outside the listed kinds, yields an empty text.
    return QString();
}

BeyannameTuru WatchedDeclaration::kindOf(const QString& rejimKodu) {
    // Only the first two characters matter: "5300" is TemporaryImport, "2100" and "2300"
    // TemporaryExport; a code under two characters is compared whole and is Other.
    const QString firstTwo = rejimKodu.left(2);
    if (firstTwo == QLatin1String("53")) return BeyannameTuru::TemporaryImport;
    if (firstTwo == QLatin1String("21") || firstTwo == QLatin1String("23"))
        return BeyannameTuru::TemporaryExport;
    return BeyannameTuru::Other;
}

QVariant WatchedDeclaration::periodEndValue(const QVariant& end, const QVariant& extendedEnd) {
    // The extended end is taken whenever it is set, even if it falls before the first end.
    return (extendedEnd.isNull() || SqlValue::text(extendedEnd).isEmpty()) ? end
                                                                           : extendedEnd;
}

double WatchedDeclaration::fractionalDaysUntil(const QDateTime& periodEnd, const QDate& today) {
    // Whole calendar days plus the end's time of day, so a clock change inside the period does
    // not move the count.
    return static_cast<double>(today.daysTo(periodEnd.date())) +
           periodEnd.time().msecsSinceStartOfDay() / 86400000.0;
}

int WatchedDeclaration::daysUntil(const QDateTime& periodEnd, const QDate& today) {
    if (!periodEnd.isValid()) return 0;
    // Truncation moves toward zero: 2.75 becomes 2 and -1.5 becomes -1; values past int's range
    // are clamped to its limits.
    const double truncated = std::trunc(fractionalDaysUntil(periodEnd, today));
    if (truncated > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (truncated < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(truncated);
}

WatchedDeclaration WatchedDeclaration::read(const QSqlRecord& row, const QDate& today) {
    using namespace SqlValue;
    const auto intColumn = [&row](const char* column) {
        // Lookup is by column name, so these must match the names openRecordsQuery selects.
        return static_cast<int>(integer(row.value(QLatin1String(column))));
    };
    WatchedDeclaration b;
    b.rejimKodu = text(row.value(QStringLiteral("REJIMKODU")));
    b.kind = kindOf(b.rejimKodu);
    b.geciciId = intColumn("GECICIID");
    b.dosyaId = intColumn("DOSYAID");
    // companyId is set only for the two temporary kinds and keeps its default 0 for Other.
    if (b.kind == BeyannameTuru::TemporaryImport) b.companyId = intColumn("ALICIADRESID");
    if (b.kind == BeyannameTuru::TemporaryExport) b.companyId = intColumn("GONDERICIADRESID");
    b.tescilNo = text(row.value(QStringLiteral("TESCILNO")));
    b.dosyaYil = intColumn("DOSYAYIL");
    b.dosyaNo = intColumn("DOSYANO");
    b.tescilTarihi = dateTime(row.value(QStringLiteral("TESCILTARIHI")));
    b.periodEnd = dateTime(periodEndValue(row.value(QStringLiteral("SUREBITISTARIHI")),
                                         row.value(QStringLiteral("EKSUREBITISTARIHI"))));
    b.daysLeft = daysUntil(b.periodEnd, today);
    b.beyannameOlusturan = intColumn("BEYANNAMEOLUSTURAN");
    b.beyannameTescilAlan = intColumn("BEYANNAMETESCILALAN");
    return b;
}

QString WatchedDeclaration::openRecordsQuery() {
    // The LEFT JOIN keeps records whose DOSYAID has no file, all D columns then NULL; read uses
    // only some of these columns.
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
