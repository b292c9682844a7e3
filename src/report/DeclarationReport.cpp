/*
 * Looks up a declaration file and builds its balance list into a BalanceReport, using SQL text
 * made here. find reads the file's regime code and then its open temporary-regime record. build
 * takes the decoded declaration and reads its items, then all alternative closings and all closing
 * movements in one ordered statement each. It groups those rows by item through ItemRows and
 * writes the head, each item's block and the end, in that order. readRows hands every statement's
 * rows to its caller by column position.
 */
#include "report/DeclarationReport.h"

#include <QHash>
#include <QSqlRecord>
#include <functional>
#include <span>

#include "data/DataModule.h"
#include "data/MsSqlDialect.h"
#include "data/SqlValue.h"
#include "report/BalanceReport.h"

// Stops at the first missing step: no file leaves the default NoFile, and a regime code of kind
// Other gives NotTemporary before the second statement runs. No open record gives NoOpenRecord.
// Only the first row of each result is used.
DeclarationReport::Lookup DeclarationReport::find(const TDM1& dm, int dosyaId, const QDate& today) {
    Lookup found;
    const auto files = dm.readAll(
        QStringLiteral("SELECT DOSYAID,REJIMKODU FROM DOSYALAR WHERE DOSYAID = ?"), {dosyaId});
    if (files.isEmpty()) return found;
    found.regimeCode = SqlValue::text(files.first().value(QStringLiteral("REJIMKODU")));
    if (WatchedDeclaration::kindOf(found.regimeCode) == BeyannameTuru::Other) {
        found.result = Lookup::Result::NotTemporary;
        return found;
    }
    const auto records = dm.readAll(
        WatchedDeclaration::openRecordsQuery() + QStringLiteral("\nAND G.DOSYAID = ?"), {dosyaId});
    if (records.isEmpty()) {
        found.result = Lookup::Result::NoOpenRecord;
        return found;
    }
    found.result = Lookup::Result::Found;
    found.declaration = WatchedDeclaration::read(records.first(), today);
    return found;
}

// The id goes into the text as a number, so the statement has no bound parameter; KALEMID is the
// column build later hands to readRows as the item.
QString DeclarationReport::itemsQuery(int dosyaId) {
    return QStringLiteral(
               "SELECT KALEMID,KALEMSIRANO,GTIP,TICARITANIMI,BRUTAGIRLIK,NETAGIRLIK,FATURATUTARI,"
               "FATURADK,MIKTAR31,OLCUBIRIMI31,MENSEIULKEKODU\n"
               "FROM KALEMLER WHERE DOSYAID = ") +
           QString::number(dosyaId);
}

QString DeclarationReport::itemSet(int dosyaId) {
    return QStringLiteral("(SELECT KALEMID FROM KALEMLER WHERE DOSYAID = ") +
           QString::number(dosyaId) + QStringLiteral(")");
}

QString DeclarationReport::alternativesQuery(int dosyaId) {
    return QStringLiteral("SELECT * FROM GECICIALTERNATIF\nWHERE KALEMID IN ") + itemSet(dosyaId) +
           QStringLiteral("\nORDER BY KALEMID, GECICIALTERNATIFID");
}

// The SQL Server form; build passes the connection's own dialect instead.
QString DeclarationReport::movementFilter(BeyannameTuru kind, int companyId, int dosyaId) {
    return movementFilter(kind, companyId, dosyaId, MsSqlDialect());
}

QString DeclarationReport::movementFilter(BeyannameTuru kind, int companyId, int dosyaId,
                                          const SqlDialect& dialect) {
    QString filter;
    // Temporary import looks for the customer as sender, with a regime code whose third and fourth
    // characters are '53'; export looks for it as receiver, with '21' or '23' there.
    if (kind == BeyannameTuru::TemporaryImport) {
        filter = QStringLiteral("WHERE D.GONDERICIADRESID = ") + QString::number(companyId) +
                 QStringLiteral(" AND SUBSTRING(D.REJIMKODU,3,2) = '53'");
    } else if (kind == BeyannameTuru::TemporaryExport) {
        filter = QStringLiteral("WHERE D.ALICIADRESID = ") + QString::number(companyId) +
                 QStringLiteral(
                     " AND (SUBSTRING(D.REJIMKODU,3,2) = '21' OR SUBSTRING(D.REJIMKODU,3,2) = "
                     "'23') ");
    } else {
        // Any other kind gets no WHERE clause at all; build rejects such declarations before it
        // asks.
        return QString();
    }
    // Whatever the kind, a movement must point at one of this file's items, carry a registration
    // number the dialect counts as not empty, and not be marked cancelled.
    return filter + QStringLiteral(" AND K.GIKALEMID IN ") + itemSet(dosyaId) +
           QStringLiteral(" ") + QStringLiteral(" AND ") +
           dialect.textNotEmptyCondition(QStringLiteral("D.TESCILNO")) + QStringLiteral(" ") +
           QStringLiteral(" AND D.BEYANNAMEIPTAL <> 1 ");
}

QString DeclarationReport::movementQuery(const QString& movementFilter) {
    // Ordered by GIKALEMID first because ItemRows::read throws when an item's rows do not arrive
    // together; KALEMID only fixes the order within an item.
    return QStringLiteral(
               "SELECT K.GIKALEMID,D.DOSYAID,D.DOSYAYIL,D.DOSYANO,D.GONDERILENGUMRUKKODU,"
               "D.TESCILNO,D.TESCILTARIHI,D.REJIMKODU,\n"
               "K.KALEMSIRANO,K.GTIP,K.MIKTAR31,K.OLCUBIRIMI31,K.BRUTAGIRLIK,K.NETAGIRLIK,"
               "K.FATURATUTARI,K.FATURADK,D.BEYANNAMEIPTAL\n"
               "FROM DOSYALAR AS D\n"
               "LEFT JOIN KALEMLER AS K ON K.DOSYAID = D.DOSYAID\n") +
           movementFilter + QStringLiteral("\nORDER BY K.GIKALEMID, K.KALEMID");
}

namespace {
// Reads a result's rows as the list's values and hands each on with the item it belongs to
// (itemColumn). A large declaration has tens of thousands of closing rows: they are read by
// column position, found on the first row, instead of as records looked up by name.
void readRows(const TDM1& dm, const QString& sql, const QString& itemColumn,
              const std::function<void(qint64, BalanceReport::Row&&)>& take) {
    // Positions are taken once, from the first row's record. A negative position, for a column the
    // result lacks, leaves that cell of every row unset.
    std::array<int, static_cast<int>(BalanceReport::Column::Count)> positions{};
    int itemPosition = -1;
    bool first = true;
    dm.forEachRow(sql, {}, [&](const RowView& q) {
        if (first) {
            const QSqlRecord fields = q.record();
            positions = BalanceReport::columnPositions(fields);
            itemPosition = fields.indexOf(itemColumn);
            first = false;
        }
        BalanceReport::Row row;
        for (std::size_t k = 0; k < positions.size(); ++k)
            if (positions[k] >= 0) row[k] = q.value(positions[k]);
        take(SqlValue::integer(q.value(itemPosition)), std::move(row));
        return true;
    });
}

// The rows of one result ordered by item, and where each item's rows lie among them.
struct ItemRows {
    QList<BalanceReport::Row> rows;
    QHash<qint64, std::pair<qsizetype, qsizetype>> ranges;  // item: first row, row count

    // The statement orders its rows by item, so each item's rows arrive together.
    static ItemRows read(const TDM1& dm, const QString& sql, const QString& itemColumn) {
        // A new range opens when the item changes, or on the very first row, so an item id of 0 is
        // not taken for lastItem's starting value. Rows of items 7, 7, 9 give ranges 7 → (0, 2)
        // and 9 → (2, 1). A further 7 after the 9 finds 7 already in ranges and throws, since its
        // rows would no longer lie together.
        ItemRows k;
        qint64 lastItem = 0;
        readRows(dm, sql, itemColumn, [&](qint64 itemId, BalanceReport::Row&& row) {
            if (k.rows.isEmpty() || itemId != lastItem) {
                if (k.ranges.contains(itemId))
                    throw DatabaseError(
                        QStringLiteral("Veritabanı hatası: kapanış satırları kaleme göre sıralı "
                                       "gelmedi (kalem %1).")
                            .arg(itemId));
                k.ranges.insert(itemId, {k.rows.size(), 0});
                lastItem = itemId;
            }
            ++k.ranges[itemId].second;
            k.rows.append(std::move(row));
        });
        return k;
    }

    // An item with no rows in this result gets an empty span. The span points into rows, so it
    // holds only while this ItemRows lives and rows is unchanged.
    std::span<const BalanceReport::Row> ofItem(qint64 itemId) const {
        const auto it = ranges.constFind(itemId);
        if (it == ranges.constEnd()) return {};
        return {rows.constData() + it->first, static_cast<std::size_t>(it->second)};
    }
};
}  // namespace

void DeclarationReport::build(BalanceReport& r, const TDM1& dm, const QDate& today,
                              const WatchedDeclaration& b) {
    // Checked first, so a wrong kind throws before anything is written into the report.
    if (!b.temporary())
        throw DatabaseError(
            QStringLiteral(
                "Beyanname geçici ithalat ya da geçici ihracat değil (rejim kodu: \"%1\").")
                .arg(b.rejimKodu));

    r.AnaBaslikAt(b.kindText());
    r.HTMLGeciciBeyannameBaslikBilgileri(today, b.companyId, b.tescilNo, b.tescilTarihi,
                                         b.periodEnd);

    QList<std::pair<qint64, BalanceReport::Row>> items;
    readRows(dm, itemsQuery(b.dosyaId), QStringLiteral("KALEMID"),
             [&](qint64 itemId, BalanceReport::Row&& row) {
                 items.append({itemId, std::move(row)});
             });
    // The alternative closings and the closing movements of all the items come in one
    // statement each (two per item would scan the items table once per item), ordered by item
    // and then as a table scan returns them.
    ItemRows alternatives;
    ItemRows movements;
    // With no items the other two statements are skipped; the list still gets its head and end.
    if (!items.isEmpty()) {
        alternatives = ItemRows::read(dm, alternativesQuery(b.dosyaId), QStringLiteral("KALEMID"));
        movements = ItemRows::read(
            dm, movementQuery(movementFilter(b.kind, b.companyId, b.dosyaId, dm.dialect())),
            QStringLiteral("GIKALEMID"));
    }
    r.reserve(items.size(), alternatives.rows.size() + movements.rows.size());
    for (const auto& [itemId, item] : items) {
        const auto itemAlternatives = alternatives.ofItem(itemId);
        const auto itemMovements = movements.ofItem(itemId);

        // Each item's head gets its combined row count; its alternative closings are written
        // before its movements, then the item is closed.
        r.HTMLKalemBaslik(static_cast<int>(itemMovements.size() + itemAlternatives.size()), item);
        for (const BalanceReport::Row& alternative : itemAlternatives)
            r.HTMLHareketSatirDigerHareketler(alternative);
        for (const BalanceReport::Row& movement : itemMovements) r.HTMLHareketSatir(movement);
        r.HTMLKalemFinalize(item);
    }
    r.HTMLFinalize();
}

// Found, and any value the switch does not name, ends in the empty text.
QString DeclarationReport::lookupProblem(const Lookup& lookup, int dosyaId) {
    using R = Lookup::Result;
    switch (lookup.result) {
        case R::NoFile:
            return QStringLiteral("%1 numaralı beyanname dosyası bulunamadı.").arg(dosyaId);
        case R::NotTemporary:
            return QStringLiteral(
                       "%1 numaralı beyanname geçici ithalat veya geçici ihracat "
                       "beyannamesi değil (rejim kodu: \"%2\").")
                .arg(dosyaId)
                .arg(lookup.regimeCode);
        case R::NoOpenRecord:
            return QStringLiteral("%1 numaralı beyannamenin açık geçici rejim kaydı yok.")
                .arg(dosyaId);
        case R::Found:
            break;
    }
    return QString();
}
