/*
 * Gathers a read-only picture of the outgoing mail queue and renders it as terminal text, as a
 * JSON object and as an exit code. read() runs a series of separate SELECTs through the data
 * module: queue count and oldest time, failed-attempt records joined to rows still queued, the
 * last hour of the send log, the settings row, and the latest log time. It then takes the check
 * outcomes. The held, failing, recent and failing-check counts are not stored. They are recomputed
 * on each call from attemptRows and checks, always against readAt, so plainText(), jsonObject()
 * and exitCode() agree for one value.
 */
#include "rules/QueueStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>

#include "data/DataModule.h"
#include "data/SettingsTable.h"
#include "data/SqlValue.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "helpers/SecretScrubber.h"
#include "rules/HourlyCap.h"

namespace {

// An invalid time, such as an empty EKLEMEZAMANI or a check that has not ended, shows as "-" so
// the table still has something in its column.
QString dateAndTime(const QDateTime& dt) {
    return dt.isValid() ? RegionalFormat::instance().dateAndTime(dt) : QStringLiteral("-");
}

// An invalid time becomes JSON null rather than an empty string; a valid one becomes an ISO 8601
// text.
QJsonValue jsonTime(const QDateTime& dt) {
    return dt.isValid() ? QJsonValue(dt.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

// Fits a text into a column of the table: cut with "…" or padded with blanks.
QString column(const QString& plainText, int width) {
    // A text longer than width keeps width - 1 characters plus the ellipsis, so
    // column("Bilgisayar", 8) gives "Bilgisa…", eight characters. A shorter text is padded, so
    // column("ID", 10) gives "ID" and eight blanks. A text of exactly width is returned unchanged.
    if (plainText.size() > width) return plainText.left(width - 1) + QChar(0x2026);
    return plainText.leftJustified(width);
}

}  // namespace

// now comes from the caller and is stored as readAt, so every age and recency test below uses one
// instant instead of the time each statement happened to run.
QueueStatus QueueStatus::read(const TDM1& dm, const QDateTime& now) {
    using namespace SqlValue;
    QueueStatus d;
    d.readAt = now;

    const QList<QSqlRecord> queueRows = dm.readAll(
        QStringLiteral("SELECT COUNT(*) AS SAYI, MIN(EKLEMEZAMANI) AS ENESKI FROM EPOSTAQUE"));
    // COUNT over an empty queue still yields one row with 0. The oldest time is only shown or put
    // in JSON when queueLength is above zero, so its value for an empty table does not matter.
    if (!queueRows.isEmpty()) {
        d.queueLength = int(integer(queueRows.first().value(0)));
        d.oldestRow = dateTime(queueRows.first().value(1));
    }

    // Records of rows already gone are left out here; the next drain removes them.
    const QList<QSqlRecord> attempts = dm.readAll(QStringLiteral(
        "SELECT D.EPOSTAQUEID, Q.KIMEGIDECEK, Q.KONU, D.DENEMESAYISI, D.KALICIHATASAYISI, "
        "D.ILKDENEME, D.SONDENEME, D.SONHATATURU, D.SONHATA, D.BEKLETILIYOR FROM EPOSTADENEME D "
        "INNER JOIN EPOSTAQUE Q ON Q.EPOSTAQUEID = D.EPOSTAQUEID ORDER BY D.EPOSTAQUEID"));
    // Each attempt record becomes one AttemptRow, in EPOSTAQUEID order. The inner join is what
    // leaves out records whose queue row no longer exists.
    for (const QSqlRecord& r : attempts) {
        AttemptRow s;
        s.queueId = integer(r.value(0));
        s.recipients = text(r.value(1));
        s.subject = text(r.value(2));
        s.attempts = int(integer(r.value(3)));
        s.permanentFailures = int(integer(r.value(4)));
        s.firstAttempt = dateTime(r.value(5));
        s.lastAttempt = dateTime(r.value(6));
        s.lastErrorKind = text(r.value(7));
        // Stored by earlier versions too, which kept a login's base64 form: scrubbed on the way
        // out as well as on the way in.
        s.lastError = SecretScrubber::scrub(text(r.value(8)));
        // Held rows stay in attemptRows. heldCount() separates them, and every row that is not
        // held counts as failing.
        s.held = boolean(r.value(9));
        d.attemptRows.append(s);
    }

    // The dialect supplies the last-hour statement. Each returned row is one logged message, and
    // column 1 is its recipient text. The cap is set in addresses, so a mail to three recipients
    // adds 1 to the messages and 3 to the addresses.
    for (const QSqlRecord& r : dm.readAll(dm.dialect().lastHourQuery())) {
        ++d.lastHourMessages;
        d.lastHourAddresses += HourlyCap::addressCount(text(r.value(1)));
    }

    // The defaults stand when MESAJAYAR has no row. With several rows only the one with the lowest
    // MESAJAYARID is used.
    d.hourlyCap = Settings::SaatlikMailAdedi.defaultValue;
    d.checkIntervalMinutes = Settings::KontrolDakikaAraligi.defaultValue;
    const QList<QSqlRecord> settingsRows = dm.readAll(QStringLiteral(
        "SELECT SAATLIKMAILADEDI, KONTROLDAKIKAARALIGI FROM MESAJAYAR ORDER BY MESAJAYARID"));
    // Whether it comes from the stored row or from the default, the interval is then clamped to
    // 1..71582 minutes. A stored 0 becomes 1, which makes the recent-check window 2 minutes.
    if (!settingsRows.isEmpty()) {
        d.hourlyCap = HourlyCap::parseCap(text(settingsRows.first().value(0)));
        d.checkIntervalMinutes =
            Settings::storedNumber(settingsRows.first().value(1), Settings::KontrolDakikaAraligi);
    }
    // As the countdown bounds it.
    d.checkIntervalMinutes = qBound(1, d.checkIntervalMinutes, 71582);

    const QList<QSqlRecord> latest =
        dm.readAll(QStringLiteral("SELECT MAX(GONDERIMZAMANI) FROM GIDENMESAJLOG"));
    // MAX over an empty log gives no time, which leaves lastSent invalid; plainText then says the
    // log has no entry.
    if (!latest.isEmpty()) d.lastSent = dateTime(latest.first().value(0));

    d.checks = CheckOutcomes::read(dm);
    return d;
}

bool QueueStatus::isRecent(const CheckOutcomes::Row& check) const {
    // A check is recent when it started at most two intervals before readAt. With a 5-minute
    // interval the limit is 600 s: a check that started 9 minutes earlier counts, one that started
    // 11 minutes earlier does not. A start later than readAt gives a negative difference and also
    // counts. qMax keeps the window positive on a status whose interval never passed through
    // read's clamp.
    return check.start.isValid() &&
           check.start.secsTo(readAt) <= 2 * qint64(qMax(1, checkIntervalMinutes)) * 60;
}

int QueueStatus::recentChecks() const {
    int n = 0;
    for (const CheckOutcomes::Row& c : checks) n += isRecent(c) ? 1 : 0;
    return n;
}

// Only recent failures count here. A program whose latest check failed long ago is still listed,
// marked "(eski)", but does not raise this number.
int QueueStatus::failingChecks() const {
    int n = 0;
    for (const CheckOutcomes::Row& c : checks)
        n += isRecent(c) && c.outcome == CheckOutcomes::Outcome::Failed ? 1 : 0;
    return n;
}

int QueueStatus::heldCount() const {
    int n = 0;
    for (const AttemptRow& s : attemptRows) n += s.held ? 1 : 0;
    return n;
}

int QueueStatus::failingCount() const {
    // Every attempt row is either held or failing, so the failing count is simply the rest. For
    // example, 5 rows with 2 held gives 3 failing.
    return int(attemptRows.size()) - heldCount();
}

// Seconds below a full minute are dropped. For 93784 s the whole minutes are 1563, which gives
// 1563 / 1440 = 1 gün, (1563 / 60) % 24 = 2 saat and 1563 % 60 = 3 dakika. 300 s gives only "5
// dakika", and 3600 s gives "1 saat 0 dakika".
QString QueueStatus::durationText(qint64 seconds) {
    if (seconds < 60) return QStringLiteral("1 dakikadan az");
    const qint64 minutes = seconds / 60;
    QStringList parts;
    if (minutes >= 24 * 60) parts << QStringLiteral("%1 gün").arg(minutes / (24 * 60));
    if (minutes >= 60) parts << QStringLiteral("%1 saat").arg((minutes / 60) % 24);
    parts << QStringLiteral("%1 dakika").arg(minutes % 60);
    return parts.join(QLatin1Char(' '));
}

QString QueueStatus::summary() const {
    return QStringLiteral("Kuyruk: %1 e-posta, %2 başarısız, %3 bekletilen")
        .arg(queueLength)
        .arg(failingCount())
        .arg(heldCount());
}

QString QueueStatus::plainText() const {
    QStringList out;
    out << QStringLiteral("ZorirEderer e-posta kuyruğu durumu (%1)").arg(dateAndTime(readAt));
    out << QStringLiteral("Kuyruktaki e-posta sayısı : %1").arg(queueLength);
    if (queueLength > 0) {
        // The age is clamped at 0, so an oldest row stamped after readAt reads "1 dakikadan az"
        // instead of a negative duration.
        const QString age = oldestRow.isValid()
                                ? QStringLiteral("%1 (%2 önce)")
                                      .arg(dateAndTime(oldestRow),
                                           durationText(qMax<qint64>(0, oldestRow.secsTo(readAt))))
                                : QStringLiteral("bilinmiyor (EKLEMEZAMANI boş)");
        out << QStringLiteral("En eski satır             : %1").arg(age);
    }
    out << QStringLiteral(
               "Son bir saatte giden      : %1 mesaj, %2 adres (saatlik sınır: %3 adres)")
               .arg(lastHourMessages)
               .arg(lastHourAddresses)
               .arg(hourlyCap);
    out << QStringLiteral("Son gönderim (günlükten)  : %1")
               .arg(lastSent.isValid() ? dateAndTime(lastSent)
                                          : QStringLiteral("günlükte kayıt yok"));
    out << QStringLiteral("Başarısız satır           : %1").arg(failingCount());
    out << QStringLiteral("Bekletilen satır          : %1").arg(heldCount());
    // The window shown is 2 × checkIntervalMinutes, the same span isRecent() tests against.
    out << QStringLiteral("Kontroller (son %1 dakika): %2 program, %3 başarısız")
               .arg(2 * checkIntervalMinutes)
               .arg(recentChecks())
               .arg(failingChecks());
    // This is the same condition that makes outcome() return CheckFailing when no program checked
    // recently.
    if (recentChecks() == 0)
        out << errorLine(QStringLiteral("Son %1 dakikada hiçbir program kontrol yapmadı."))
                   .arg(2 * checkIntervalMinutes);
    // The widths 14, 20, 21 and 21 of the heading must match those used for each check line below,
    // or the columns drift apart.
    if (!checks.isEmpty()) {
        out << QString();
        out << column(QStringLiteral("Program"), 14) + column(QStringLiteral("Bilgisayar"), 20) +
                   column(QStringLiteral("Başladı"), 21) + column(QStringLiteral("Bitti"), 21) +
                   QStringLiteral("Sonuç");
        for (const CheckOutcomes::Row& c : checks) {
            QString outcomeText = CheckOutcomes::displayText(c.outcome);
            if (!isRecent(c)) outcomeText += QStringLiteral(" (eski)");
            // Host and user share one 20-wide column, so long names are cut with the ellipsis.
            out << column(c.program, 14) + column(c.host + QLatin1Char('/') + c.user, 20) +
                       column(dateAndTime(c.start), 21) + column(dateAndTime(c.end), 21) + outcomeText;
            // Only failed checks get the extra error line, indented under the row like the detail
            // lines of the attempt table.
            if (c.outcome == CheckOutcomes::Outcome::Failed)
                out << QStringLiteral("          Hata     : ") + c.errorKind +
                           QStringLiteral(": ") + c.errorText;
        }
    }
    // With no attempt rows the text ends after the check table. Both returns end with a newline.
    if (attemptRows.isEmpty()) return out.join(QLatin1Char('\n')) + QLatin1Char('\n');

    out << QString();
    out << column(QStringLiteral("ID"), 10) + column(QStringLiteral("Durum"), 14) +
               column(QStringLiteral("Deneme"), 8) + column(QStringLiteral("Son deneme"), 21) +
               QStringLiteral("Hata türü");
    for (const AttemptRow& s : attemptRows) {
        out << column(QString::number(s.queueId), 10) +
                   column(s.held ? QStringLiteral("BEKLETİLİYOR")
                                        : QStringLiteral("başarısız"),
                         14) +
                   column(QString::number(s.attempts), 8) + column(dateAndTime(s.lastAttempt), 21) +
                   s.lastErrorKind;
        out << QStringLiteral("          Alıcılar : ") + s.recipients;
        out << QStringLiteral("          Konu     : ") + s.subject;
        // lastError was already scrubbed of secrets in read().
        out << QStringLiteral("          Son hata : ") + s.lastError;
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray QueueStatus::json() const {
    return QJsonDocument(jsonObject()).toJson(QJsonDocument::Indented);
}

// The figures match plainText: each row carries a held or failing state, and unknown times are
// null. A check's error fields are null when empty rather than empty strings, and exit_code comes
// from the same outcome() the process ends with.
QJsonObject QueueStatus::jsonObject() const {
    QJsonArray rows;
    for (const AttemptRow& s : attemptRows) {
        rows.append(QJsonObject{
            {QStringLiteral("id"), s.queueId},
            {QStringLiteral("state"),
             s.held ? QStringLiteral("held") : QStringLiteral("failing")},
            {QStringLiteral("recipients"), s.recipients},
            {QStringLiteral("subject"), s.subject},
            {QStringLiteral("attempts"), s.attempts},
            {QStringLiteral("permanent_failures_in_a_row"), s.permanentFailures},
            {QStringLiteral("first_attempt"), jsonTime(s.firstAttempt)},
            {QStringLiteral("last_attempt"), jsonTime(s.lastAttempt)},
            {QStringLiteral("last_error_kind"), s.lastErrorKind},
            {QStringLiteral("last_error"), s.lastError},
        });
    }
    QJsonArray checkRows;
    for (const CheckOutcomes::Row& c : checks) {
        checkRows.append(QJsonObject{
            {QStringLiteral("program"), c.program},
            {QStringLiteral("host"), c.host},
            {QStringLiteral("user"), c.user},
            {QStringLiteral("start"), jsonTime(c.start)},
            {QStringLiteral("end"), jsonTime(c.end)},
            {QStringLiteral("outcome"), CheckOutcomes::jsonText(c.outcome)},
            {QStringLiteral("recent"), isRecent(c)},
            {QStringLiteral("error_kind"),
             c.errorKind.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(c.errorKind)},
            {QStringLiteral("error"),
             c.errorText.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(c.errorText)},
            {QStringLiteral("unsent"), c.unsent},
        });
    }
    // The age in seconds is given only when the queue has rows and the oldest time is known;
    // otherwise it is null. A negative age is clamped to 0, as in plainText.
    const QJsonValue age = queueLength > 0 && oldestRow.isValid()
                               ? QJsonValue(qMax<qint64>(0, oldestRow.secsTo(readAt)))
                               : QJsonValue(QJsonValue::Null);
    const QJsonObject root{
        {QStringLiteral("time"), jsonTime(readAt)},
        {QStringLiteral("queue_length"), queueLength},
        {QStringLiteral("oldest_queued"),
         queueLength > 0 ? jsonTime(oldestRow) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("oldest_age_seconds"), age},
        {QStringLiteral("failing"), failingCount()},
        {QStringLiteral("held"), heldCount()},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("last_hour"), QJsonObject{{QStringLiteral("mails"), lastHourMessages},
                                                  {QStringLiteral("addresses"), lastHourAddresses},
                                                  {QStringLiteral("cap"), hourlyCap}}},
        {QStringLiteral("last_sent"), jsonTime(lastSent)},
        {QStringLiteral("check_interval_minutes"), checkIntervalMinutes},
        {QStringLiteral("recent_checks"), recentChecks()},
        {QStringLiteral("failing_checks"), failingChecks()},
        {QStringLiteral("checks"), checkRows},
        {QStringLiteral("exit_code"), exitCode()},
    };
    return root;
}
