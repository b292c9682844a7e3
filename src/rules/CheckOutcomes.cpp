/*
 * Keeps one row per program identity in KONTROLDURUMU that holds the start, end, outcome, error
 * and unsent count of that program's latest check. started prunes rows older than ForgetAfterDays
 * once per object and then marks the row as running. ended and skipped overwrite the row with the
 * result. Each of these tries an UPDATE first and INSERTs only when no row matched. ended takes
 * its start time from the last started call; without one it uses the end time. read returns every
 * row, latest start first, with the stored outcome texts mapped back to the enum.
 */
#include "rules/CheckOutcomes.h"

#include <QDir>
#include <QSqlRecord>
#include <QSysInfo>

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "helpers/SecretScrubber.h"

namespace {

// Tries USER, then USERNAME, then LOGNAME, and keeps the first one that is not empty.
QString currentUser() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) user = qEnvironmentVariable("LOGNAME");
    // A service started without a login's environment: the home folder's name stands in.
    if (user.isEmpty()) user = QDir::home().dirName();
    return user;
}

// A null value that still carries the date-time type, used where BITIS must be cleared.
QVariant nullDateTime() {
    return QVariant(QMetaType::fromType<QDateTime>());
}

// Blank text is stored as NULL, not as an empty string, so an empty error kind or error text
// leaves the column null.
QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// The columns are as wide as the table declares; longer texts lose their end.
QString fit(const QString& text, int width) {
    // Shorter text comes back unchanged; with width 20, a 25-letter text keeps its first 20
    // letters.
    return text.left(width);
}

}  // namespace

CheckOutcomes::CheckOutcomes(const TDM1& dm, const QString& program)
    : dm_(dm), program_(program), host_(QSysInfo::machineHostName()), user_(currentUser()) {}

QString CheckOutcomes::key() const {
    // The row's identity, for example host "ws01", user "op" and program "demo" give
    // "ws01/op/demo", cut to 255 letters.
    return fit(host_ + QLatin1Char('/') + user_ + QLatin1Char('/') + program_, 255);
}

QString CheckOutcomes::storedText(Outcome outcome) {
    switch (outcome) {
        case Outcome::Running:
            return QStringLiteral("suruyor");
        case Outcome::Ok:
            return QStringLiteral("basarili");
        case Outcome::Failed:
            return QStringLiteral("basarisiz");
        case Outcome::Skipped:
            return QStringLiteral("atlandi");
    }
    // Reached only for a value outside the four enumerators; it yields an empty text.
    return QString();
}

// Running is not in the loop, so "suruyor", an empty text and any unknown text all read as
// Running. The text is trimmed, so stored values with trailing blanks still match.
CheckOutcomes::Outcome CheckOutcomes::fromStored(const QString& text) {
    for (Outcome o : {Outcome::Ok, Outcome::Failed, Outcome::Skipped})
        if (text.trimmed() == storedText(o)) return o;
    return Outcome::Running;
}

QString CheckOutcomes::jsonText(Outcome outcome) {
    switch (outcome) {
        case Outcome::Running:
            return QStringLiteral("running");
        case Outcome::Ok:
            return QStringLiteral("ok");
        case Outcome::Failed:
            return QStringLiteral("failed");
        case Outcome::Skipped:
            return QStringLiteral("skipped");
    }
    return QString();
}

QString CheckOutcomes::displayText(Outcome outcome) {
    switch (outcome) {
        case Outcome::Running:
            return QStringLiteral("sürüyor");
        case Outcome::Ok:
            return QStringLiteral("başarılı");
        case Outcome::Failed:
            return QStringLiteral("BAŞARISIZ");
        case Outcome::Skipped:
            return QStringLiteral("atlandı");
    }
    return QString();
}

void CheckOutcomes::insert(const QDateTime& start, const QDateTime& end, Outcome outcome,
                           const QString& errorKind, const QString& errorText, int unsent) {
    const QString sql = QStringLiteral(
        "INSERT INTO KONTROLDURUMU (PROGRAMKIMLIGI, PROGRAM, BILGISAYAR, KULLANICI, BASLANGIC, "
        "BITIS, SONUC, HATATURU, HATA, GONDERILEMEYEN) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The widths 20, 100 and 100 and ErrorTextLimit cut each text to its column. An invalid end is
    // stored as NULL, which read turns back into an invalid end.
    dm_.exec(sql,
             {key(), fit(program_, 20), fit(host_, 100), fit(user_, 100), start,
              end.isValid() ? QVariant(end) : nullDateTime(), storedText(outcome),
              textOrNull(fit(errorKind, 20)), textOrNull(fit(errorText, ErrorTextLimit)), unsent});
}

void CheckOutcomes::started(const QDateTime& at) {
    startedAt_ = at;
    // pruned_ belongs to the object, so only its first started call deletes old rows.
    if (!pruned_) {
        // Programs that stopped checking long ago (a workstation replaced, a renamed computer)
        // leave the table once per run of a program, not at every check.
        dm_.exec(QStringLiteral("DELETE FROM KONTROLDURUMU WHERE BASLANGIC < ?"),
                 {at.addDays(-ForgetAfterDays)});
        pruned_ = true;
    }
    // Resets the row to Running with no end and no error, and sets GONDERILEMEYEN to 0, so a row
    // left by the previous check shows nothing stale.
    const int updated = dm_.exec(
        QStringLiteral("UPDATE KONTROLDURUMU SET BASLANGIC = ?, BITIS = ?, SONUC = ?, HATATURU = "
                       "?, HATA = ?, GONDERILEMEYEN = 0 WHERE PROGRAMKIMLIGI = ?"),
        {at, nullDateTime(), storedText(Outcome::Running), textOrNull(QString()),
         textOrNull(QString()), key()});
    if (updated > 0) return;
    // When the insert fails and the narrower update also matches no row, the insert's
    // DatabaseError is rethrown unchanged.
    try {
        insert(at, QDateTime(), Outcome::Running, QString(), QString(), 0);
    } catch (const DatabaseError&) {
        // The same program's row, written meanwhile by a second run of it: update that one.
        if (dm_.exec(QStringLiteral("UPDATE KONTROLDURUMU SET BASLANGIC = ?, BITIS = ?, SONUC = "
                                    "? WHERE PROGRAMKIMLIGI = ?"),
                     {at, nullDateTime(), storedText(Outcome::Running), key()}) == 0)
            throw;
    }
}

void CheckOutcomes::skipped(const QDateTime& at) {
    // Start and end are the same moment for a skipped check.
    startedAt_ = at;
    ended(at, Outcome::Skipped, QString(), QString(), 0, {});
}

void CheckOutcomes::ended(const QDateTime& at, Outcome outcome, const QString& errorKind,
                          const QString& errorText, int unsent, const QStringList& secrets) {
    // The secrets are removed before the text is cut to ErrorTextLimit, so a password that
    // straddles the limit is still matched whole. simplified folds line breaks into single spaces.
    const QString text =
        fit(SecretScrubber::scrub(errorText, secrets).simplified(), ErrorTextLimit);
    // Falls back to the end time when started was never called on this object.
    const QDateTime start = startedAt_.isValid() ? startedAt_ : at;
    const int updated = dm_.exec(
        QStringLiteral("UPDATE KONTROLDURUMU SET BASLANGIC = ?, BITIS = ?, SONUC = ?, HATATURU = "
                       "?, HATA = ?, GONDERILEMEYEN = ? WHERE PROGRAMKIMLIGI = ?"),
        {start, at, storedText(outcome), textOrNull(fit(errorKind, 20)), textOrNull(text), unsent,
         key()});
    if (updated > 0) return;
    insert(start, at, outcome, errorKind, text, unsent);
}

QList<CheckOutcomes::Row> CheckOutcomes::read(const TDM1& dm) {
    using namespace SqlValue;
    QList<Row> rows;
    // Rows with the same start are ordered by PROGRAMKIMLIGI, which keeps the order stable.
    for (const QSqlRecord& r : dm.readAll(QStringLiteral(
             "SELECT PROGRAM, BILGISAYAR, KULLANICI, BASLANGIC, BITIS, SONUC, HATATURU, HATA, "
             "GONDERILEMEYEN FROM KONTROLDURUMU ORDER BY BASLANGIC DESC, PROGRAMKIMLIGI"))) {
        Row row;
        row.program = text(r.value(0));
        row.host = text(r.value(1));
        row.user = text(r.value(2));
        row.start = dateTime(r.value(3));
        row.end = dateTime(r.value(4));
        // An unknown or missing SONUC reads as Running (see fromStored).
        row.outcome = fromStored(text(r.value(5)));
        row.errorKind = text(r.value(6));
        // The stored text is scrubbed again on reading, this time without any named passwords.
        row.errorText = SecretScrubber::scrub(text(r.value(7)));
        row.unsent = int(integer(r.value(8)));
        rows.append(row);
    }
    return rows;
}
