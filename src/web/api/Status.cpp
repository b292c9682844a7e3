/*
 * Builds the JSON answer of the status request from one snapshot of the program state, the clock's
 * current time and the configured check interval. ProgramHealth turns the snapshot and interval
 * into a health verdict, and the last check's fields go into a nested object. The queue figures
 * are read from the database last, inside a try block. If that read throws, the answer still goes
 * out: it carries a null queue, a queue_error text with secrets scrubbed, and the data module is
 * asked to reconnect.
 */
#include <QJsonObject>
#include <QSysInfo>

#include "data/DataModule.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "helpers/SecretScrubber.h"
#include "mail/SettingsStore.h"
#include "rules/QueueStatus.h"
#include "web/ProgramState.h"
#include "web/api/Api.h"
#include "web/api/DataAnswers.h"
#include "web/api/ProgramHealth.h"

namespace {

// An empty optional becomes JSON null rather than false, so "not asked yet" stays apart from "did
// not answer".
QJsonValue optionalBool(const std::optional<bool>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// An empty text becomes null, so a missing outcome or error reads as null rather than "".
QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

}  // namespace

WebResponse Api::status(const WebRequest&, WebContext& context) {
    using ProgramHealth::jsonTime;
    // Taken once, so the health verdict and the queue read judge the same instant.
    const QDateTime now = context.clock.now();
    const ProgramState::Snapshot s = context.state.snapshot();
    const int interval =
        ProgramHealth::intervalMinutes(s, context.settings.record().msj_KontrolDakikaAraligi);
    const ProgramHealth::Verdict health = ProgramHealth::of(s, now, interval);

    // While no check has ended, outcome becomes a default QJsonValue and duration becomes explicit
    // null; both serialise as null.
    const bool ended = s.lastCheckEnd.isValid();
    const QJsonObject lastCheck{
        {QStringLiteral("start"), jsonTime(s.lastCheckStart)},
        {QStringLiteral("end"), jsonTime(s.lastCheckEnd)},
        {QStringLiteral("outcome"), ended ? textOrNull(s.lastOutcome) : QJsonValue()},
        {QStringLiteral("error_kind"), textOrNull(s.lastFailureKind)},
        {QStringLiteral("error"), textOrNull(s.lastFailureReason)},
        {QStringLiteral("duration_ms"),
         ended ? QJsonValue(double(s.lastCheckMillis)) : QJsonValue(QJsonValue::Null)},
    };
    QJsonObject answer{
        {QStringLiteral("program"), s.program},
        {QStringLiteral("host"), QSysInfo::machineHostName()},
        {QStringLiteral("version"), ProgramHealth::versionText()},
        {QStringLiteral("started"), jsonTime(s.startedAt)},
        {QStringLiteral("switched_on"), s.switchedOn},
        {QStringLiteral("check_running"), s.checkRunning},
        {QStringLiteral("next_check"), jsonTime(s.nextCheck)},
        {QStringLiteral("remaining"), s.remainingText},
        {QStringLiteral("check_interval_minutes"), interval},
        {QStringLiteral("last_check"), lastCheck},
        {QStringLiteral("database_answered"), optionalBool(s.databaseAnswered)},
        {QStringLiteral("mail_server_answered"), optionalBool(s.mailServerAnswered)},
        {QStringLiteral("healthy"), health.healthy},
    };
    // The shared data through the web's own connection: a database that does not answer now
    // leaves the program's own state readable, with the reason beside it.
    try {
        // Passes the last check's start and end along with now, so the queue read works from the
        // same times the answer reports.
        answer.insert(QStringLiteral("queue"),
                      context.queueStatus->read(context.dm, now, s.lastCheckStart, s.lastCheckEnd)
                          .jsonObject());
    } catch (const std::exception& e) {
        // The queue key stays present as null, so a reader can tell "unreadable" from "absent".
        answer.insert(QStringLiteral("queue"), QJsonValue(QJsonValue::Null));
        answer.insert(QStringLiteral("queue_error"), QStringLiteral("Veritabanı okunamadı: ") +
                                                         SecretScrubber::scrub(errorText(e)));
        // Reconnects after the failure; the answer built above is returned either way.
        DataAnswers::reconnect(context.dm);
    }
    return WebResponse::json(answer);
}
