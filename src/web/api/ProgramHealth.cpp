/*
 * Implements the health rules that the health answer, the status answer and the metrics share: the
 * interval, the verdict, the JSON time and the version text.
 */
#include "web/api/ProgramHealth.h"

#include <algorithm>

#include "Version.h"

namespace ProgramHealth {

int intervalMinutes(const ProgramState::Snapshot& state, int settingsMinutes) {
    const int minutes = state.intervalMinutes > 0 ? state.intervalMinutes : settingsMinutes;
    // Never below 1: a countdown without an interval and a settings value of 0 still give 1
    // minute.
    return std::max(1, minutes);
}

Verdict of(const ProgramState::Snapshot& state, const QDateTime& now, int intervalMinutes) {
    Verdict verdict;
    verdict.reference = state.lastCheckStart.isValid() ? state.lastCheckStart : state.startedAt;
    // Two intervals plus five minutes: with a 5-minute interval, 2*5*60 + 300 = 900 seconds.
    verdict.limitSeconds = 2 * qint64(std::max(1, intervalMinutes)) * 60 + 5 * 60;
    const bool stale =
        !verdict.reference.isValid() || verdict.reference.secsTo(now) > verdict.limitSeconds;
    // A failure since the last good check outranks staleness, and a missing reference counts as
    // stale.
    if (state.failingSinceGood)
        verdict.status = QStringLiteral("failing");
    else if (stale)
        verdict.status = QStringLiteral("stale");
    else
        verdict.status = QStringLiteral("ok");
    verdict.healthy = verdict.status == QLatin1String("ok");
    return verdict;
}

QJsonValue jsonTime(const QDateTime& time) {
    return time.isValid() ? QJsonValue(time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
                          : QJsonValue(QJsonValue::Null);
}

QString versionText() {
    return QString::fromLatin1(Version::number) + QLatin1Char('.') +
           QString::fromLatin1(Version::build);
}

}  // namespace ProgramHealth
