/*
 * Holds the check lock through held_. On a server it runs the dialect's lock statement, and on a
 * file database it takes one byte lock on the database file. unlock, also run by the destructor,
 * gives back whichever was taken.
 */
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

bool CheckLock::tryLock() {
    if (held_) return true;
    const QString statement = dm_.dialect().checkLockStatement();
    if (!statement.isEmpty()) {
        const QList<QSqlRecord> rows = dm_.readAll(statement);
        if (rows.isEmpty()) return false;
        const QVariant v = rows.first().value(0);
        // A boolean answer is used as it stands; any other is read as an integer, with 0 and above
        // counting as held and a negative value as refused.
        held_ = v.typeId() == QMetaType::Bool ? v.toBool() : SqlValue::integer(v) >= 0;
        return held_;
    }
    const QString file = dm_.config().path;
    // A database in memory cannot be shared: nobody else could run a check on it.
    if (file.isEmpty() || file == QLatin1String(":memory:")) return held_ = true;
    // The byte lock is made once and reused by later checks.
    if (!fileLock_)
        fileLock_ = std::make_unique<OsFileByteLock>(file, OsFileByteLock::kCheckByte);
    held_ = fileLock_->tryLock();
    // A lock merely held elsewhere returns false; only a failure with an error text throws.
    if (!held_ && !fileLock_->error().isEmpty())
        throw AppError(AppError::Kind::File, fileLock_->error());
    return held_;
}

void CheckLock::unlock() {
    if (!held_) return;
    // Cleared first, so the destructor's second call does nothing after an explicit unlock.
    held_ = false;
    if (fileLock_) {
        fileLock_->unlock();
        return;
    }
    const QString statement = dm_.dialect().checkUnlockStatement();
    if (statement.isEmpty()) return;
    try {
        dm_.exec(statement);
    } catch (const DatabaseError&) {
        // The connection is gone, and the server's lock with it.
    }
}
