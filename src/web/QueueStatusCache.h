#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <optional>

#include "rules/QueueStatus.h"

class TDM1;

// The queue's status as the status page and /metrics read it, shared by the requests of one
// second: fifty browsers and a monitoring system polling every few seconds would otherwise ask
// the database the same handful of questions a hundred times a second, beside the running
// check. A reading is used again only while it is younger than a second and the serving
// program has neither started nor ended a check since; a change from a browser (a retry)
// drops it at once. Used on the web's thread only.
class QueueStatusCache {
public:
    // Throws what QueueStatus::read throws; nothing is kept then.
    QueueStatus read(const TDM1& dm, const QDateTime& now, const QDateTime& lastCheckStart,
                     const QDateTime& lastCheckEnd);
    void drop() { kept_.reset(); }

    static constexpr qint64 MaxAgeMs = 1000;

private:
    struct Kept {
        QueueStatus status;
        QDateTime lastCheckStart;
        QDateTime lastCheckEnd;
        QElapsedTimer age;
    };
    std::optional<Kept> kept_;
};
