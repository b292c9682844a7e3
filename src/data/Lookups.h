#pragma once

#include <QString>

class TDM1;

// Code tables that KodAdiGetir may read. Its table name goes into the statement, so it can only
// ever be one of these.
namespace CodeTable {
inline const QString ULKELER = QStringLiteral("ULKELER");
inline const QString OLCUBIRIMLERI = QStringLiteral("OLCUBIRIMLERI");
inline const QString GUMRUKLER = QStringLiteral("GUMRUKLER");
}  // namespace CodeTable

// Name of the company with the given address id (decimal text); empty when the id is empty, is
// no integer, or has no address row. Throws DatabaseError.
QString FirmaAdiGetir(const TDM1& dm, const QString& addressId);

// Name (ADI) of a code (KODU) in one of the code tables. found is set when the code has a row
// or is empty (an empty code needs no query), cleared when the table lacks it. Throws
// DatabaseError, also for a table name that is not one of the code tables.
QString KodAdiGetir(const TDM1& dm, const QString& table, const QString& code, bool& found);
