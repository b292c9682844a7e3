#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class TDM1;

// The rows waiting in the outgoing queue, oldest first, each with what the drain remembers of
// its failed attempts (none for a row never tried or not failed yet). Read without the check
// lock and without writing anything; at most `limit` rows, the counts over the whole queue.
struct QueueRows {
    static constexpr int DefaultLimit = 500;
    static constexpr int MaxLimit = 5000;

    struct Row {
        qint64 id = 0;
        QString recipients;
        QString subject;
        QDateTime added;  // EKLEMEZAMANI; invalid when empty
        int attempts = 0;
        QString lastErrorKind;
        QString lastError;  // scrubbed of secrets
        bool held = false;
    };

    int queueLength = 0;
    int failing = 0;  // rows with failed attempts that are not held
    int held = 0;
    bool truncated = false;  // more rows than the limit
    QList<Row> rows;

    // DatabaseError passes to the caller.
    static QueueRows read(const TDM1& dm, int limit);
};
