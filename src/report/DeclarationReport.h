#pragma once

#include <QDate>
#include <QString>

#include "declaration/WatchedDeclaration.h"

class BalanceReport;
class SqlDialect;
class TDM1;

// Builds the whole balance list of one temporary declaration into a BalanceReport: the head,
// then for each item its alternative closings and the items of later registered, not cancelled
// declarations of the same customer that close it, then the end. Three statements whatever the
// number of items: the items, all their alternative closings, all their closing movements. Each
// result is read whole before it is walked. Database errors are not caught.
class DeclarationReport {
public:
    // The declaration file a balance list is asked for by its DOSYAID: its open temporary-regime
    // record, decoded for `today`, or why there is none.
    struct Lookup {
        enum class Result { Found, NoFile, NotTemporary, NoOpenRecord };
        Result result = Result::NoFile;
        QString regimeCode;            // the file's REJIMKODU, once the file is found
        WatchedDeclaration declaration;  // with Found
    };
    // Two statements: the file, then its open record. Throws DatabaseError.
    static Lookup find(const TDM1& dm, int dosyaId, const QDate& today);
    // Why a lookup found no balance list, in Turkish; empty for Found.
    static QString lookupProblem(const Lookup& lookup, int dosyaId);

    // Throws DatabaseError; also for a type that is neither temporary import nor export, since
    // such a declaration has no closing movements to select.
    static void build(BalanceReport& r, const TDM1& dm, const QDate& today,
                        const WatchedDeclaration& b);

    // The statements, as they go to the database.
    static QString itemsQuery(int dosyaId);
    // The alternative closings of all the declaration's items, by item.
    static QString alternativesQuery(int dosyaId);
    // The one-line WHERE clause of the closing movements of all the declaration's items, as
    // SQL Server gets it; empty for a type that is neither temporary import nor export.
    static QString movementFilter(BeyannameTuru kind, int companyId, int dosyaId);
    // The same for the given server: a registration number of blanks only counts as empty there
    // too.
    static QString movementFilter(BeyannameTuru kind, int companyId, int dosyaId,
                                   const SqlDialect& dialect);
    // The closing movements with the item each closes (GIKALEMID), by item.
    static QString movementQuery(const QString& movementFilter);

private:
    // The declaration's items as a subquery: "(SELECT KALEMID FROM KALEMLER WHERE DOSYAID = N)".
    static QString itemSet(int dosyaId);
};
