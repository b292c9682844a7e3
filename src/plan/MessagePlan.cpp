/*
 * Builds the SQL text that reads the master switch, the message plan and the sent-message log,
 * runs it through the TDM1 it was given, and appends log rows. MesajGidecek, MesajKimeGidecek and
 * MesajGitti answer for one pair or file per call, while plannedDays and sentPairs answer for a
 * whole KonuTuru in one statement each. MesajGittiKaydet reads the report file into text, hands
 * the row to appendLogRow, and only then tells the observer. Every text bound for a log column
 * first goes through cut so it fits, and withNote keeps a note whole at the end of MESAJ.
 */
#include "plan/MessagePlan.h"

#include <QFile>
#include <QSqlRecord>
#include <algorithm>

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "helpers/Clock.h"
#include "plan/CheckObserver.h"
#include "report/Cp1254.h"

namespace {

// The plan statement: the first line as given, then the filter with both values written as
// decimal integers (a negative day count with its minus sign).
QString withPlanFilter(const QString& firstLine, int KonuTuru, int KacGunKala) {
    // Both values are ints written by QString::number, so only digits and a leading minus reach
    // the text: (0, -3) gives "...\nWHERE KONUTURU = 0 AND KACGUNKALA = -3".
    return firstLine + QStringLiteral("\nWHERE KONUTURU = ") + QString::number(KonuTuru) +
           QStringLiteral(" AND KACGUNKALA = ") + QString::number(KacGunKala);
}

// Ten positional placeholders; appendLogRow binds its values in exactly this column order, with
// MESAJTIPI passed as 1.
const QString kInsertLogRow = QStringLiteral(
    "INSERT INTO GIDENMESAJLOG "
    "(KONUTURU,KACGUNKALA,MESAJTIPI,DOSYAID,KONU,MESAJ,EKI,KIMEGITTI,GONDERIMZAMANI,MESAJID)\n"
    "VALUES (?,?,?,?,?,?,?,?,?,?)");

}  // namespace

MessagePlan::MessagePlan(const TDM1& dm, const Clock& clock) : dm_(dm), clock_(clock) {}

QString MessagePlan::masterSwitchQuery() {
    return QStringLiteral("SELECT SABITID,GECICIMAILGONDERIMACIK FROM SABITLER");
}

QString MessagePlan::planQuery(int KonuTuru, int KacGunKala) {
    return withPlanFilter(
        QStringLiteral("SELECT MESAJPLANID,KONUTURU,KACGUNKALA,MESAJTIPI FROM MESAJPLAN"), KonuTuru,
        KacGunKala);
}

QString MessagePlan::recipientsQuery(int KonuTuru, int KacGunKala) {
    return withPlanFilter(
        QStringLiteral("SELECT MESAJPLANID,KONUTURU,KACGUNKALA,MESAJTIPI,DOSYAYIOLUSTURANAGONDER,"
                       "DOSYAYITESCILEDENEGONDER,YONETICIYEGONDER,MUSTERIYEGONDER FROM MESAJPLAN"),
        KonuTuru, KacGunKala);
}

QString MessagePlan::logQuery() {
    return QStringLiteral(
        "SELECT * FROM GIDENMESAJLOG\n"
        "WHERE DOSYAID = :DOSYAID\n"
        "AND KONUTURU = :KONUTURU\n"
        "AND KACGUNKALA = :KACGUNKALA");
}

// The statement has no ORDER BY, so "first" is whichever row the server returns first; an empty
// SABITLER gives false without reading any value.
bool MessagePlan::noticesEnabled() {
    const QList<QSqlRecord> constants = dm_.readAll(masterSwitchQuery());
    return !constants.isEmpty() &&
           SqlValue::boolean(constants.first().value(QStringLiteral("GECICIMAILGONDERIMACIK")));
}

bool MessagePlan::MesajGidecek(int KonuTuru, int KacGunKala) {
    // The switch is read first, so while it is off the plan statement is never run.
    if (!noticesEnabled()) return false;

    return !dm_.readAll(planQuery(KonuTuru, KacGunKala)).isEmpty();
}

QString MessagePlan::plannedDaysQuery(int KonuTuru) {
    return QStringLiteral("SELECT KACGUNKALA FROM MESAJPLAN WHERE KONUTURU = ") +
           QString::number(KonuTuru);
}

// For KonuTuru 0 and days {7, -1, 3} this gives "... KONUTURU = 0 AND KACGUNKALA IN (-1,3,7)";
// sentPairs returns before calling it with an empty set.
QString MessagePlan::sentPairsQuery(int KonuTuru, const QSet<int>& days) {
    // Sorted, so the same plan gives the same text and the compiled statement is reused.
    QList<int> sorted(days.begin(), days.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList numbers;
    for (int g : sorted) numbers << QString::number(g);
    return QStringLiteral("SELECT DOSYAID,KACGUNKALA FROM GIDENMESAJLOG WHERE KONUTURU = ") +
           QString::number(KonuTuru) + QStringLiteral(" AND KACGUNKALA IN (") +
           numbers.join(QLatin1Char(',')) + QLatin1Char(')');
}

QSet<int> MessagePlan::plannedDays(int KonuTuru) {
    QSet<int> days;
    if (!noticesEnabled()) return days;
    // Each row's first column goes into the set, so a day count planned twice appears once; the
    // callback returns true for every row.
    dm_.forEachRow(plannedDaysQuery(KonuTuru), {}, [&days](const RowView& q) {
        days.insert(static_cast<int>(SqlValue::integer(q.value(0))));
        return true;
    });
    return days;
}

QSet<qint64> MessagePlan::sentPairs(int KonuTuru, const QSet<int>& days) {
    QSet<qint64> pairs;
    // No day counts means no statement and an empty result.
    if (days.isEmpty()) return pairs;
    dm_.forEachRow(
        sentPairsQuery(KonuTuru, days), {}, [&pairs](const RowView& q) {
            // pairKey puts DOSYAID in the high 32 bits and the day count's bit pattern in the low
            // 32, so (5, -3) and (5, 3) stay distinct keys.
            pairs.insert(pairKey(static_cast<int>(SqlValue::integer(q.value(0))),
                                        static_cast<int>(SqlValue::integer(q.value(1)))));
            return true;
        });
    return pairs;
}

bool MessagePlan::MesajKimeGidecek(int KonuTuru, int KacGunKala, bool& Olusturan, bool& TescilEden,
                                   bool& Yonetici, bool& Musteri) {
    // All four flags are cleared before the read, so a missing plan row leaves them false.
    Olusturan = TescilEden = Yonetici = Musteri = false;
    const QList<QSqlRecord> plan = dm_.readAll(recipientsQuery(KonuTuru, KacGunKala));
    if (plan.isEmpty()) return false;
    // When several plan rows match, only the first one returned sets the flags.
    const QSqlRecord& first = plan.first();
    Olusturan = SqlValue::boolean(first.value(QStringLiteral("DOSYAYIOLUSTURANAGONDER")));
    TescilEden = SqlValue::boolean(first.value(QStringLiteral("DOSYAYITESCILEDENEGONDER")));
    Yonetici = SqlValue::boolean(first.value(QStringLiteral("YONETICIYEGONDER")));
    Musteri = SqlValue::boolean(first.value(QStringLiteral("MUSTERIYEGONDER")));
    return true;
}

bool MessagePlan::MesajGitti(int DosyaID, int KonuTuru, int KacGunKala) {
    // The three values are bound in the order their placeholders appear in logQuery: DOSYAID,
    // KONUTURU, KACGUNKALA.
    return !dm_.readAll(logQuery(), {DosyaID, KonuTuru, KacGunKala}).isEmpty();
}

void MessagePlan::MesajGittiKaydet(int DosyaID, int KonuTuru, int KacGunKala,
                                   const QString& Gonderilenler, const QString& Konu,
                                   const QString& Mesaj, const QString& Eki,
                                   const QString& messageId) {
    // The attachment is read before the row is written, and a DatabaseError from the insert means
    // the observer is never told.
    appendLogRow(DosyaID, KonuTuru, KacGunKala, Gonderilenler, Konu, Mesaj, readAttachment(Eki),
                  messageId);
    if (observer_) observer_->mailLogged(KonuTuru);
}

void MessagePlan::appendLogRow(int DosyaID, int KonuTuru, int KacGunKala,
                                const QString& Gonderilenler, const QString& Konu,
                                const QString& Mesaj, const QVariant& attachmentText,
                                const QString& messageId) {
    // A null attachment or an empty messageId becomes a null QVariant that still carries the
    // string type, which is written as NULL.
    const QVariant attachment =
        attachmentText.isNull() ? QVariant(QMetaType::fromType<QString>()) : attachmentText;
    const QVariant messageIdValue = messageId.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                              : QVariant(cut(messageId, MessageIdLimit));
    // The same cut text goes into KIMEGITTI and to onLogged, so the hourly cap counts exactly what
    // was stored.
    const QString sentTo = cut(Gonderilenler, SentToLimit);
    // Nobody reads the new row's id: exec spares PostgreSQL the extra lastval() round trip.
    dm_.exec(kInsertLogRow, {KonuTuru, KacGunKala, 1, DosyaID, cut(Konu, SubjectLimit),
                       cut(Mesaj, MessageLimit), attachment, sentTo, clock_.now(), messageIdValue});
    // Called only after exec has returned without throwing.
    if (onLogged) onLogged(sentTo);
}

QVariant MessagePlan::readAttachment(const QString& filePath) {
    const QVariant none(QMetaType::fromType<QString>());
    // An empty path, a missing file and a file that will not open all give the same typed null,
    // which appendLogRow stores as NULL.
    if (filePath.isEmpty()) return none;
    QFile file(filePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return none;
    // Every byte value gets a character (the ones the code page leaves unassigned their control
    // character), so the text encodes back to exactly the bytes read.
    QString text = Cp1254::decodeLossless(file.readAll());
    // An empty file is still a file: its row holds an empty text, not NULL.
    if (text.isNull()) text = QStringLiteral("");
    return text;
}

QString MessagePlan::cut(const QString& text, int limit) {
    // A limit of 255 with a 255th code unit that is the high half of a pair: left(255) ends in a
    // lone high surrogate, which is dropped, leaving 254.
    if (text.size() <= limit) return text;
    QString kept = text.left(limit);
    if (!kept.isEmpty() && kept.back().isHighSurrogate()) kept.chop(1);
    return kept;
}

QString MessagePlan::withNote(const QString& message, const QString& note) {
    if (note.isEmpty()) return message;
    const QString separator = QStringLiteral("\r\r");
    const QString cutNote = cut(note, NoteLimit);
    // A 600-character message with a 10-character note: 500 minus 2 minus 10 keeps 488 message
    // characters, so the total is 500; a 300-character note is cut to 250 and the message to 248.
    return cut(message, MessageLimit - int(separator.size() + cutNote.size())) + separator + cutNote;
}
