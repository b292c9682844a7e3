#include "rules/CheckLock.h"

#include <QSqlRecord>

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "helpers/AppError.h"
#include "os/FileLock.h"

CheckLock::CheckLock(const TDM1& dm) : dm_(dm) {}

CheckLock::~CheckLock() {
    unlock();
}

bool CheckLock::al() {
    if (held_) return true;
    const QString komut = dm_.dialect().checkLockStatement();
    if (!komut.isEmpty()) {
        const QList<QSqlRecord> rows = dm_.readAll(komut);
        if (rows.isEmpty()) return false;
        const QVariant v = rows.first().value(0);
        held_ = v.typeId() == QMetaType::Bool ? v.toBool() : SqlValue::integer(v) >= 0;
        return held_;
    }
    const QString dosya = dm_.config().path;
    // A database in memory cannot be shared: nobody else could run a check on it.
    if (dosya.isEmpty() || dosya == QLatin1String(":memory:")) return held_ = true;
    if (!dosyaKilidi_)
        dosyaKilidi_ = std::make_unique<OsFileByteLock>(dosya, OsFileByteLock::kCheckByte);
    held_ = dosyaKilidi_->tryLock();
    if (!held_ && !dosyaKilidi_->error().isEmpty())
        throw AppError(AppError::Kind::File, dosyaKilidi_->error());
    return held_;
}

void CheckLock::unlock() {
    if (!held_) return;
    held_ = false;
    if (dosyaKilidi_) {
        dosyaKilidi_->unlock();
        return;
    }
    const QString komut = dm_.dialect().checkUnlockStatement();
    if (komut.isEmpty()) return;
    try {
        dm_.exec(komut);
    } catch (const DatabaseError&) {
        // The connection is gone, and the server's lock with it.
    }
}
