#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// The kind of a declaration under watch, from the first two characters of its regime code.
// Closing declarations of the same customer carry the same regime in their characters 3-4.
enum class BeyannameTuru {
    Other,          // no temporary regime: nothing to watch
    TemporaryImport,  // "53"
    TemporaryExport,  // "21" or "23"
};

// The text people see for a type, in the mail's subject and body and the report's heading;
// empty for Other.
QString declarationKindText(BeyannameTuru kind);

// One open temporary-regime record with its declaration file, decoded once from a row of the
// open-records statement. The scan, the balance list and the notice mail all read this.
struct WatchedDeclaration {
    BeyannameTuru kind = BeyannameTuru::Other;
    QString rejimKodu;

    // Ids.
    int geciciId = 0;
    int dosyaId = 0;
    // The customer: consignee of a temporary import, consignor of a temporary export; 0 for
    // any other type.
    int companyId = 0;

    // Numbers: the registration number (empty while not registered) and the file's key.
    QString tescilNo;
    int dosyaYil = 0;
    int dosyaNo = 0;

    // Dates; invalid while the database holds none.
    QDateTime tescilTarihi;
    QDateTime periodEnd;   // the extended end when set, even when earlier; else the end
    int daysLeft = 0;  // whole days from the run date to periodEnd, cut toward zero

    // The users that made and registered the declaration (KULLANICI ids).
    int beyannameOlusturan = 0;
    int beyannameTescilAlan = 0;

    bool temporary() const { return kind != BeyannameTuru::Other; }
    QString kindText() const { return declarationKindText(kind); }

    static WatchedDeclaration read(const QSqlRecord& row, const QDate& today);

    // The rules read applies, for a reader that decides by a few columns whether a row is worth
    // decoding at all.
    static BeyannameTuru kindOf(const QString& rejimKodu);
    // Which of the two stored end values holds the end: the extended one unless NULL or empty.
    static QVariant periodEndValue(const QVariant& end, const QVariant& extendedEnd);
    // Days from the run date to an end date-time, with the fraction cut toward zero.
    static int daysUntil(const QDateTime& periodEnd, const QDate& today);
    // The same with the fraction the end's time of day gives (the balance list shows it).
    static double fractionalDaysUntil(const QDateTime& periodEnd, const QDate& today);

    // The five-line statement of the open records.
    static QString openRecordsQuery();
};
