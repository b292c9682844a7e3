/*
 * Keeps the EPOSTADENEME record of each failed EPOSTAQUE row and decides when a row becomes held.
 * recordFailure raises the counters in one UPDATE, inserts the first record when none matched, and
 * then tries to set the held mark. records and heldRows read the marks back for the drain, and the
 * release methods delete records so a row is tried again. Every write is a single statement whose
 * affected-row count carries the result, so concurrent instances do not overwrite each other's
 * counts.
 */
#include "rules/QueueAttempts.h"

#include <QSqlRecord>

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "helpers/SecretScrubber.h"

namespace {

// A permanent refusal raises both the attempt count and the run of permanent refusals.
const QString raisePermanent = QStringLiteral(
    "UPDATE EPOSTADENEME SET DENEMESAYISI = DENEMESAYISI + 1, "
    "KALICIHATASAYISI = KALICIHATASAYISI + 1, SONDENEME = ?, SONHATATURU = ?, SONHATA = ? "
    "WHERE EPOSTAQUEID = ?");
// A temporary failure resets the run to 0, so holding needs refusals in a row: with a limit of 3,
// permanent, temporary, permanent, permanent leaves the run at 2 and the row not held.
const QString raiseTemporary = QStringLiteral(
    "UPDATE EPOSTADENEME SET DENEMESAYISI = DENEMESAYISI + 1, KALICIHATASAYISI = 0, "
    "SONDENEME = ?, SONHATATURU = ?, SONHATA = ? WHERE EPOSTAQUEID = ?");
// The first record starts the run at 1 for a permanent refusal and 0 otherwise, with both attempt
// times equal and the held mark off.
const QString insertFirst = QStringLiteral(
    "INSERT INTO EPOSTADENEME (EPOSTAQUEID, DENEMESAYISI, KALICIHATASAYISI, ILKDENEME, "
    "SONDENEME, SONHATATURU, SONHATA, BEKLETILIYOR) VALUES (?, 1, ?, ?, ?, ?, ?, 0)");
// Only the statement that actually turns the mark on touches a row, so exactly one attempt,
// on one instance, learns that it made the row held.
const QString holdRow = QStringLiteral(
    "UPDATE EPOSTADENEME SET BEKLETILIYOR = 1 WHERE EPOSTAQUEID = ? AND BEKLETILIYOR = 0 AND "
    "KALICIHATASAYISI >= ?");

}  // namespace

QueueAttempts::QueueAttempts(const TDM1& dm) : dm_(dm) {}

// Both conditions are needed: a temporary recipient or message refusal, or a permanent connection
// or login failure, does not count towards holding.
bool QueueAttempts::refusedForGood(const MailError& e) {
    return e.permanent() && (e.kind() == MailError::Kind::RecipientRefused ||
                             e.kind() == MailError::Kind::MessageRefused);
}

// Only the recipient and message kinds get the durability suffix; a permanent MessageRefused gives
// "mesaj-kalici", a connection failure just "baglanti".
QString QueueAttempts::failureKind(const MailError& e) {
    const QString durability =
        e.temporary() ? QStringLiteral("-gecici") : QStringLiteral("-kalici");
    switch (e.kind()) {
        case MailError::Kind::MailConnection:
            return QStringLiteral("baglanti");
        case MailError::Kind::MailLogin:
            return QStringLiteral("kimlik");
        case MailError::Kind::RecipientRefused:
            return QStringLiteral("alici") + durability;
        case MailError::Kind::MessageRefused:
            return QStringLiteral("mesaj") + durability;
        default:  // not a mail kind
            break;
    }
    return QStringLiteral("diger");
}

void QueueAttempts::removeOrphans() const {
    dm_.exec(
        QStringLiteral("DELETE FROM EPOSTADENEME WHERE NOT EXISTS (SELECT 1 FROM EPOSTAQUE Q WHERE "
                       "Q.EPOSTAQUEID = EPOSTADENEME.EPOSTAQUEID)"));
}

// Any BEKLETILIYOR value other than 1 reads as not held.
QHash<qint64, bool> QueueAttempts::records() const {
    QHash<qint64, bool> out;
    for (const QSqlRecord& r :
         dm_.readAll(QStringLiteral("SELECT EPOSTAQUEID,BEKLETILIYOR FROM EPOSTADENEME")))
        out.insert(SqlValue::integer(r.value(0)), SqlValue::integer(r.value(1)) == 1);
    return out;
}

// Filters the result of records(), so this is still one query.
QSet<qint64> QueueAttempts::heldRows() const {
    QSet<qint64> out;
    const QHash<qint64, bool> all = records();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it.value()) out.insert(it.key());
    return out;
}

bool QueueAttempts::recordFailure(qint64 queueId, const QDateTime& when, const QString& kind,
                                  bool permanent, const QString& text, const QString& password,
                                  int limit) const {
    // The text is scrubbed before it is cut to LastErrorMaxLength characters, so a password near
    // the end cannot slip through as a truncated fragment.
    const QString stored = SecretScrubber::scrub(text, {password}).left(LastErrorMaxLength);
    const QString& raise = permanent ? raisePermanent : raiseTemporary;
    const QVariantList values{when, kind, stored, queueId};
    // Zero rows updated means the row has no record yet.
    if (dm_.exec(raise, values) == 0) {
        try {
            dm_.exec(insertFirst, {queueId, permanent ? 1 : 0, when, when, kind, stored});
        } catch (const DatabaseError&) {
            // Another instance wrote the row's first record in the meantime: count on top of
            // it. When there is still none, the insert's own error was the real one.
            if (dm_.exec(raise, values) == 0) throw;
        }
    }
    // Temporary failures and a limit of 0 or less never hold; otherwise a count of 1 from the hold
    // statement means this very attempt set the mark.
    if (!permanent || limit <= 0) return false;
    return dm_.exec(holdRow, {queueId, limit}) == 1;
}

QString QueueAttempts::deleteStatement() {
    return QStringLiteral("DELETE FROM EPOSTADENEME WHERE EPOSTAQUEID = ?");
}

// Returns the number of records deleted; 0 when the row had none.
int QueueAttempts::release(qint64 queueId) const {
    return dm_.exec(deleteStatement(), {queueId});
}

int QueueAttempts::releaseAll() const {
    return dm_.exec(QStringLiteral("DELETE FROM EPOSTADENEME"));
}

bool QueueAttempts::isQueued(qint64 queueId) const {
    return !dm_.readAll(QStringLiteral("SELECT EPOSTAQUEID FROM EPOSTAQUE WHERE EPOSTAQUEID = ?"),
                        {queueId})
                .isEmpty();
}

// Queue presence is read before the record is deleted, and absence is tested first, so a missing
// row is reported as missing even when a record was cleared.
QueueAttempts::Release QueueAttempts::releaseRow(qint64 queueId) const {
    Release r;
    // The record of a row that is gone goes all the same; the row's absence is the error.
    r.queued = isQueued(queueId);
    r.cleared = release(queueId);
    if (!r.queued)
        r.message =
            QStringLiteral("%1 numaralı kuyruk satırı EPOSTAQUE tablosunda yok.").arg(queueId);
    else if (r.cleared == 0)
        r.message = QStringLiteral(
                        "%1 numaralı kuyruk satırının deneme kaydı yok; satır zaten her "
                        "kontrolde gönderilmeye çalışılıyor.")
                        .arg(queueId);
    else
        r.message = QStringLiteral(
                        "%1 numaralı kuyruk satırının deneme kaydı ve bekletmesi "
                        "kaldırıldı; satır bir sonraki kontrolde gönderilecek.")
                        .arg(queueId);
    return r;
}

// queued keeps its default of true here; the count in the message covers every record deleted,
// held or not.
QueueAttempts::Release QueueAttempts::releaseEveryRow() const {
    Release r;
    r.cleared = releaseAll();
    r.message = QStringLiteral(
                    "%1 kuyruk satırının deneme kaydı silindi; bu satırlar bir sonraki "
                    "kontrolde yeniden gönderilecek.")
                    .arg(r.cleared);
    return r;
}
