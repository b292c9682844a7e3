/*
 * Two name lookups run through the data module's readAll. One finds a company name by numeric
 * address id; the other finds a code's name in one of the fixed code tables. Each returns an empty
 * string when nothing matches.
 */
#include "data/Lookups.h"

#include "data/DataModule.h"
#include "data/SqlValue.h"

QString FirmaAdiGetir(const TDM1& dm, const QString& addressId) {
    if (addressId.isEmpty()) return QString();
    // The id is written into the statement, so only a plain integer is accepted; nothing else
    // can name an address anyway.
    bool ok = false;
    // The id is trimmed before it is parsed, so " 42 " reads as 42, while "42a" fails and returns
    // empty without a query.
    const qint64 id = addressId.trimmed().toLongLong(&ok);
    if (!ok) return QString();
    const QList<QSqlRecord> rows =
        dm.readAll(QStringLiteral("SELECT ADI FROM ADRES WHERE ADRESID = ") + QString::number(id));
    if (rows.isEmpty()) return QString();
    return SqlValue::text(rows.first().value(QStringLiteral("ADI")));
}

QString KodAdiGetir(const TDM1& dm, const QString& table, const QString& code, bool& found) {
    if (code.isEmpty()) {
        found = true;
        return QString();
    }
    // The table name is pasted into the SQL, so it is checked against the three allowed names
    // first; the code itself is bound.
    if (table != CodeTable::ULKELER && table != CodeTable::OLCUBIRIMLERI &&
        table != CodeTable::GUMRUKLER)
        throw DatabaseError(
            QStringLiteral("Veritabanı hatası: \"%1\" bir kod tablosu değil.").arg(table));
    const QList<QSqlRecord> rows =
        dm.readAll(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") +
                       dm.dialect().textEqualsCondition(QStringLiteral("KODU")),
                   {QVariant(code)});
    if (rows.isEmpty()) {
        found = false;
        return QString();
    }
    found = true;
    return SqlValue::text(rows.first().value(QStringLiteral("ADI")));
}
