#pragma once

#include <QDate>
#include <QString>

#include "declaration/IzlenenBeyanname.h"

class BalanceReport;
class SqlDialect;
class TDM1;

// Builds the whole balance list of one temporary declaration into a BalanceReport: the head,
// then for each item its alternative closings and the items of later registered, not cancelled
// declarations of the same customer that close it, then the end. Each result is read whole
// before it is walked. Database errors are not caught.
class DeclarationReport {
public:
    // Throws DatabaseError; also for a type that is neither temporary import nor export, since
    // such a declaration has no closing movements to select.
    static void olustur(BalanceReport& r, const TDM1& dm, const QDate& bugun,
                        const IzlenenBeyanname& b);

    // The statements, as they go to the database.
    static QString kalemlerSorgusu(int dosyaId);
    static QString alternatifSorgusu();
    // The one-line WHERE clause of the closing movements of an item, as SQL Server gets it;
    // empty for a type that is neither temporary import nor export.
    static QString hareketFiltresi(BeyannameTuru tur, int firmaId, qint64 kalemId);
    // The same for the given server: a registration number of blanks only counts as empty there
    // too.
    static QString hareketFiltresi(BeyannameTuru tur, int firmaId, qint64 kalemId,
                                   const SqlDialect& dialect);
    static QString hareketSorgusu(const QString& hareketFiltresi);
};
