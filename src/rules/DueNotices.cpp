#include "rules/DueNotices.h"

#include <QHash>
#include <QSqlRecord>
#include <optional>

#include "data/DataModule.h"
#include "data/RowView.h"
#include "data/SqlValue.h"
#include "declaration/WatchedDeclaration.h"

namespace {

// Parsed end dates by their stored text: many records share a date, and parsing the text is
// most of what an open record that is not due costs.
class DateCache {
public:
    QDateTime read(const QVariant& value) {
        if (value.typeId() != QMetaType::QString) return SqlValue::dateTime(value);
        const QString text = value.toString();
        const auto found = dates_.constFind(text);
        if (found != dates_.constEnd()) return *found;
        // Bounded, so a database of all-different dates cannot make the scan grow.
        if (dates_.size() >= 4096) dates_.clear();
        const QDateTime date = SqlValue::dateTime(value);
        dates_.insert(text, date);
        return date;
    }

private:
    QHash<QString, QDateTime> dates_;
};

// The columns of the open-records statement the filter reads, by position.
struct Columns {
    int rejimKodu, end, extendedEnd, dosyaId;
    explicit Columns(const QSqlRecord& r)
        : rejimKodu(r.indexOf(QStringLiteral("REJIMKODU"))),
          end(r.indexOf(QStringLiteral("SUREBITISTARIHI"))),
          extendedEnd(r.indexOf(QStringLiteral("EKSUREBITISTARIHI"))),
          dosyaId(r.indexOf(QStringLiteral("DOSYAID"))) {}
};

}  // namespace

qint64 DueNotices::forEachOpenRecord(const TDM1& dm,
                                     const std::function<bool(const OpenRecord&)>& visit) {
    using namespace SqlValue;
    DateCache dates;
    std::optional<Columns> k;
    qint64 rowIndex = 0;
    dm.forEachRow(WatchedDeclaration::openRecordsQuery(), {}, [&](const RowView& q) {
        if (!k) k.emplace(q.record());
        const qint64 index = rowIndex++;
        // A record without a declaration file, or whose regime is no temporary one, has no
        // type, customer or closing rule: there is nothing meaningful to announce.
        if (WatchedDeclaration::kindOf(text(q.value(k->rejimKodu))) == BeyannameTuru::Other)
            return true;
        const QDateTime periodEnd = dates.read(
            WatchedDeclaration::periodEndValue(q.value(k->end), q.value(k->extendedEnd)));
        // Without an end date there is no day count to plan for.
        if (!periodEnd.isValid()) return true;
        return visit(
            OpenRecord{q, index, static_cast<int>(integer(q.value(k->dosyaId))), periodEnd});
    });
    return rowIndex;
}
