#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include "web/ProgramState.h"

// What /saglik, /api/durum and /metrics agree on about the serving program.
namespace ProgramHealth {

// Healthy while no check has failed since the last good one, and the last check started (or,
// before the first, the program started) no longer ago than two intervals and five minutes:
// a program whose checks hang or stopped is not healthy however the last one ended.
struct Verdict {
    bool healthy = false;
    QString status;       // "ok", "failing", "stale"
    QDateTime reference;  // the last check's start, or the program's start before the first
    qint64 limitSeconds = 0;
};
Verdict of(const ProgramState::Snapshot& state, const QDateTime& now, int intervalMinutes);

// The interval the rule counts with: the countdown's, or the settings row's before it ran.
int intervalMinutes(const ProgramState::Snapshot& state, int settingsMinutes);

// Local time as the JSON answers carry it ("yyyy-MM-ddTHH:mm:ss"), null when unknown.
QJsonValue jsonTime(const QDateTime& time);
// "1.0.10"
QString versionText();

}  // namespace ProgramHealth
