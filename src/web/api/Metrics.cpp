/*
 * Renders the program's figures in Prometheus text for a scraper. MetricsText gathers the text:
 * family writes the HELP and TYPE lines, sample writes one line, and counts and gauge call them in
 * that order, so each family comes before its samples. The handler reads one state snapshot and
 * works out the interval and health as the health answer does. It writes the program's own
 * figures, then tries the queue figures over the web's database connection; a failed read gives
 * database_up 0 and leaves out the queue gauges, and the rest of the answer still goes out.
 */
#include <QHash>
#include <QStringList>
#include <QSysInfo>
#include <algorithm>

#include "data/DataModule.h"
#include "helpers/Clock.h"
#include "mail/SettingsStore.h"
#include "rules/QueueStatus.h"
#include "web/ProgramState.h"
#include "web/api/Api.h"
#include "web/api/DataAnswers.h"
#include "web/api/ProgramHealth.h"

// Prometheus' text format (0.0.4): a HELP and a TYPE line before each family, one sample a
// line, label values escaped. Every name begins with zorirederer_.
namespace {

class MetricsText {
public:
    void family(const char* name, const char* type, const char* help) {
        // The placeholders run name, help, type: family("info", "gauge", "X") gives "# HELP
        // zorirederer_info X" and then "# TYPE zorirederer_info gauge".
        text_ += QStringLiteral("# HELP zorirederer_%1 %2\n# TYPE zorirederer_%1 %3\n")
                     .arg(QLatin1String(name), QLatin1String(help), QLatin1String(type));
    }
    // Labels go in braces in the order given, with values escaped and names not:
    // sample("checks_total", 3, {{"outcome", "ok"}}) writes zorirederer_checks_total{outcome="ok"}
    // 3.
    void sample(const char* name, double value, const QList<QPair<QString, QString>>& labels = {}) {
        text_ += QStringLiteral("zorirederer_") + QLatin1String(name);
        if (!labels.isEmpty()) {
            QStringList parts;
            for (const auto& [label, labelValue] : labels)
                parts << label + QStringLiteral("=\"") + escaped(labelValue) + QLatin1Char('"');
            text_ += QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
        }
        text_ += QLatin1Char(' ') + number(value) + QLatin1Char('\n');
    }
    // One family whose samples are counts by one label; the words named in `always` appear
    // with 0 before anything was counted, so a rate can be taken from the start.
    void counts(const char* name, const char* help, const char* label,
                const QHash<QString, qint64>& values, const QStringList& always = {}) {
        family(name, "counter", help);
        // The words in always come first, then each counted key not already among them, so no key
        // is written twice.
        QStringList keys = always;
        for (auto it = values.begin(); it != values.end(); ++it)
            if (!keys.contains(it.key())) keys << it.key();
        // Sorting gives a fixed sample order, since QHash iterates in no set order.
        std::sort(keys.begin(), keys.end());
        // value() yields 0 for a word listed in always that has not been counted yet.
        for (const QString& key : keys)
            sample(name, double(values.value(key)), {{QLatin1String(label), key}});
    }
    void gauge(const char* name, const char* help, double value) {
        family(name, "gauge", help);
        sample(name, value);
    }
    // Encoded as UTF-8, matching the charset the response declares.
    QByteArray bytes() const { return text_.toUtf8(); }

    // A backslash, a double quote and a line break in a label value are written escaped.
    static QString escaped(const QString& value) {
        QString out;
        out.reserve(value.size());
        for (const QChar c : value) {
            if (c == QLatin1Char('\\'))
                out += QStringLiteral("\\\\");
            else if (c == QLatin1Char('"'))
                out += QStringLiteral("\\\"");
            else if (c == QLatin1Char('\n'))
                out += QStringLiteral("\\n");
            else
                out += c;
        }
        return out;
    }

private:
    static QString number(double value) {
        // Whole values print without a fraction, so 3.0 prints as "3"; others print with up to 15
        // significant digits, so 0.25 prints as "0.25".
        if (value == double(qint64(value))) return QString::number(qint64(value));
        return QString::number(value, 'g', 15);
    }
    QString text_;
};

// Milliseconds become fractional seconds: 1500 ms since the epoch gives 1.5.
double epochSeconds(const QDateTime& time) {
    return double(time.toMSecsSinceEpoch()) / 1000.0;
}

}  // namespace

WebResponse Api::metrics(const WebRequest&, WebContext& context) {
    const QDateTime now = context.clock.now();
    const ProgramState::Snapshot s = context.state.snapshot();
    const int interval =
        ProgramHealth::intervalMinutes(s, context.settings.record().msj_KontrolDakikaAraligi);
    const ProgramHealth::Verdict health = ProgramHealth::of(s, now, interval);

    MetricsText m;
    m.family("info", "gauge", "The serving program: its kind, version and computer.");
    m.sample("info", 1,
             {{QStringLiteral("program"), s.program},
              {QStringLiteral("version"), ProgramHealth::versionText()},
              {QStringLiteral("host"), QSysInfo::machineHostName()}});
    m.gauge("start_time_seconds", "When the program started (Unix time).",
            epochSeconds(s.startedAt));
    m.counts("mails_sent_total", "Mails the server took and the log recorded, by kind.", "kind",
             s.mailsSent, {QStringLiteral("notice"), QStringLiteral("queue")});
    m.counts("mail_failures_total", "Mails that could not be sent, by error kind.", "error_kind",
             s.failuresByKind);
    m.counts("check_failures_total", "Checks that failed, by error kind.", "error_kind",
             s.checkFailuresByKind);
    m.counts("checks_total", "Checks that ended, by outcome.", "outcome", s.checksByOutcome,
             {QStringLiteral("failed"), QStringLiteral("ok"), QStringLiteral("skipped")});
    m.gauge("check_running", "1 while a check runs.", s.checkRunning ? 1 : 0);
    m.gauge("switched_on", "1 while the countdown's switch is on.", s.switchedOn ? 1 : 0);
    m.gauge("check_interval_minutes", "The interval between checks.", interval);
    // The last-check gauges appear only once a check has ended; before that they are absent rather
    // than 0.
    if (s.lastCheckEnd.isValid()) {
        m.gauge("last_check_timestamp_seconds", "When the last check ended (Unix time).",
                epochSeconds(s.lastCheckEnd));
        m.gauge("last_check_duration_seconds", "How long the last check took.",
                double(s.lastCheckMillis) / 1000.0);
        m.gauge("last_check_failed", "1 when the last check failed.", s.lastCheckFailed ? 1 : 0);
    }
    if (s.lastGoodCheck.isValid())
        m.gauge("last_good_check_timestamp_seconds",
                "When the last check that succeeded ended (Unix time).",
                epochSeconds(s.lastGoodCheck));
    // Uses the same verdict as the health answer, so this gauge is 1 exactly when that answer is
    // 200.
    m.gauge("healthy", "1 while /saglik answers 200.", health.healthy ? 1 : 0);

    // The shared figures through the web's own connection; left out when it does not answer.
    try {
        const QueueStatus q =
            context.queueStatus->read(context.dm, now, s.lastCheckStart, s.lastCheckEnd);
        m.gauge("database_up", "1 when the database answered this request.", 1);
        m.gauge("queue_length", "Rows waiting in the outgoing queue.", q.queueLength);
        m.gauge("queue_failing", "Queued rows whose attempts failed, not held.", q.failingCount());
        m.gauge("queue_held", "Queued rows held after permanent refusals.", q.heldCount());
        // Written only while rows wait and the oldest time is known; an oldest time ahead of now
        // counts as age 0.
        if (q.queueLength > 0 && q.oldestRow.isValid())
            m.gauge("queue_oldest_age_seconds", "Age of the oldest queued row.",
                    double(std::max<qint64>(0, q.oldestRow.secsTo(now))));
        m.gauge("last_hour_mails", "Mails logged in the last hour.", q.lastHourMessages);
        m.gauge("last_hour_addresses", "Recipient addresses of the last hour's mails.",
                q.lastHourAddresses);
        m.gauge("hourly_cap", "The most addresses the program mails in one hour.", q.hourlyCap);
    } catch (const std::exception&) {
        // A failed read writes database_up 0 and no queue gauges; the connection is made again for
        // the next request, and the rest of the scrape still goes out.
        m.gauge("database_up", "1 when the database answered this request.", 0);
        DataAnswers::reconnect(context.dm);
    }
    // The content type names version 0.0.4 of the text format.
    return WebResponse::bytes("text/plain; version=0.0.4; charset=utf-8", m.bytes());
}
