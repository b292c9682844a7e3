/*
 * Serves the kept queue status while it is young enough and the check times are unchanged;
 * otherwise it reads the database again and keeps that reading.
 */
#include "web/QueueStatusCache.h"

QueueStatus QueueStatusCache::read(const TDM1& dm, const QDateTime& now,
                                   const QDateTime& lastCheckStart, const QDateTime& lastCheckEnd) {
    if (kept_ && kept_->age.isValid() && kept_->age.elapsed() < MaxAgeMs &&
        kept_->lastCheckStart == lastCheckStart && kept_->lastCheckEnd == lastCheckEnd)
        return kept_->status;
    // The reading is dropped before the new read, so a read that throws leaves nothing kept.
    kept_.reset();
    Kept fresh{QueueStatus::read(dm, now), lastCheckStart, lastCheckEnd, {}};
    fresh.age.start();
    kept_ = std::move(fresh);
    return kept_->status;
}
