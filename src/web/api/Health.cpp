/*
 * Builds the health answer from one state snapshot: the interval and the verdict follow the same
 * ProgramHealth rules as the metrics, and the JSON carries the status, the last check's start, the
 * failing flag, the program and the version.
 */
#include <QJsonObject>

#include "helpers/Clock.h"
#include "mail/SettingsStore.h"
#include "web/ProgramState.h"
#include "web/api/Api.h"
#include "web/api/ProgramHealth.h"

// For a monitoring system, without a login: only whether the program is well, never the data.
WebResponse Api::health(const WebRequest&, WebContext& context) {
    const ProgramState::Snapshot s = context.state.snapshot();
    const int interval =
        ProgramHealth::intervalMinutes(s, context.settings.record().msj_KontrolDakikaAraligi);
    const ProgramHealth::Verdict verdict = ProgramHealth::of(s, context.clock.now(), interval);
    const QJsonObject answer{
        {QStringLiteral("status"), verdict.status},
        {QStringLiteral("last_check"), ProgramHealth::jsonTime(s.lastCheckStart)},
        {QStringLiteral("failing_since_good"), s.failingSinceGood},
        {QStringLiteral("program"), s.program},
        {QStringLiteral("version"), ProgramHealth::versionText()},
    };
    // A monitor that reads only the status code sees both stale and failing as 503.
    return WebResponse::json(answer, verdict.healthy ? 200 : 503);
}
