/*
 * Forwards each read to the SQLite statement when that support is compiled in and set, else to
 * Qt's query.
 */
#include "data/RowView.h"

#include <QSqlQuery>

#include "data/SqliteStatement.h"

QVariant RowView::value(int i) const {
#ifdef ZR_SQLITE_NATIVE
    if (sqlite_) return sqlite_->value(i);
#endif
    return qt_->value(i);
}

QSqlRecord RowView::record() const {
#ifdef ZR_SQLITE_NATIVE
    if (sqlite_) return sqlite_->record();
#endif
    return qt_->record();
}
