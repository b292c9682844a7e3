/*
 * Forwards each read to the SQLite command when that support is compiled in and set, else to Qt's
 * query.
 */
#include "data/SatirGorunumu.h"

#include <QSqlQuery>

#include "data/SqliteKomutu.h"

QVariant SatirGorunumu::value(int i) const {
#ifdef ZR_SQLITE_YEREL
    if (sqlite_) return sqlite_->deger(i);
#endif
    return qt_->value(i);
}

QSqlRecord SatirGorunumu::record() const {
#ifdef ZR_SQLITE_YEREL
    if (sqlite_) return sqlite_->kayit();
#endif
    return qt_->record();
}
