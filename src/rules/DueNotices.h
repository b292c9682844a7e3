#pragma once

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <functional>

#include "plan/MessagePlan.h"

class RowView;
class TDM1;

// The rules that make an open temporary-regime record due for a deadline notice on a given run
// date, in one place for the scan that sends the notices and the forecast that lists the ones
// to come: the record has a temporary regime and an end date; its day count (whole days from
// the run date to the end) is one the plan names; and the log has no notice of that record for
// that day count yet.
namespace DueNotices {

// One open record of the open-records statement that may be due on some day: temporary regime,
// end date set. row is the statement's current row (valid only during the call), index its place
// in the statement's order (0, 1, 2, ... over every row, the skipped ones included).
struct OpenRecord {
    const RowView& row;
    qint64 index;
    int dosyaId;
    QDateTime periodEnd;
};

// Streams the open records in the statement's order and hands those with a temporary regime and
// an end date to visit (false stops). Returns the number of rows the statement gave until then.
// Only the few columns that decide are read; the caller decodes the row when it keeps it.
qint64 forEachOpenRecord(const TDM1& dm, const std::function<bool(const OpenRecord&)>& visit);

// Whether the notice of a record for its day count is due: the plan names the day count
// (plannedDays is empty while the master switch is off) and the log holds no (DOSYAID, day
// count) pair for it.
inline bool isDue(int dosyaId, int day, const QSet<int>& plannedDays,
                  const QSet<qint64>& sentPairs) {
    return plannedDays.contains(day) && !sentPairs.contains(MessagePlan::pairKey(dosyaId, day));
}

}  // namespace DueNotices
