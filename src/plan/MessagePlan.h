#pragma once

#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>

class CheckObserver;
class Clock;
class TDM1;

// The message plan (MESAJPLAN: which notice is due on which day count, and to whom) and the
// sent-message log (GIDENMESAJLOG: one row per mail the server accepted). The plan is only read,
// the log only appended to.
//
// Codes shared by plan, log and queue: KONUTURU 0 is a deadline notice, 1 a mail from the
// outgoing queue; KACGUNKALA is the day count of a notice (always 0 for queued mails); MESAJTIPI
// is always 1 (e-mail). A notice counts as sent when the log holds a row with its DOSYAID,
// KONUTURU and KACGUNKALA.
//
// Database errors are not caught here: DatabaseError passes to the caller.
class MessagePlan {
public:
    // Longest texts the log columns take; longer texts are cut at the end.
    static constexpr int SubjectLimit = 255;
    static constexpr int MessageLimit = 500;
    static constexpr int SentToLimit = 255;
    static constexpr int MessageIdLimit = 255;

    MessagePlan(const TDM1& dm, const Clock& clock);

    // The clock the log rows are stamped with; the queue's attempt records use it too.
    const Clock& clock() const { return clock_; }

    // True when deadline notices are switched on (SABITLER.GECICIMAILGONDERIMACIK of the first
    // row) and the plan has a row for the pair. Without any SABITLER row the switch counts as off,
    // as it does while the column still holds its default 0.
    bool MesajGidecek(int KonuTuru, int KacGunKala);

    // The master switch alone: SABITLER.GECICIMAILGONDERIMACIK of the first row (no row, NULL
    // and 0 count as off).
    bool noticesEnabled();

    // True when the plan has a row for the pair; the flags are those of the first row returned
    // (NULL counts as false), all false otherwise. The master switch plays no part here.
    bool MesajKimeGidecek(int KonuTuru, int KacGunKala, bool& Olusturan, bool& TescilEden,
                          bool& Yonetici, bool& Musteri);

    // True when the log holds a row for the three values.
    bool MesajGitti(int DosyaID, int KonuTuru, int KacGunKala);

    // Every day count the plan names for KonuTuru, read in one statement; empty while the master
    // switch is off (as MesajGidecek is false then for every day count).
    QSet<int> plannedDays(int KonuTuru);
    // The (DOSYAID, KACGUNKALA) pairs the log holds for KonuTuru and the given day counts, read
    // in one statement, as pairKey values.
    QSet<qint64> sentPairs(int KonuTuru, const QSet<int>& days);
    static qint64 pairKey(int DosyaID, int KacGunKala) {
        return (static_cast<qint64>(DosyaID) << 32) | static_cast<quint32>(KacGunKala);
    }

    // Told the KIMEGITTI text of every log row written, as stored (the hourly cap counts it).
    std::function<void(const QString& sentTo)> onLogged;

    // Told of every mail logged: here for a notice, by the queue once its log row is committed
    // with the deletion of its queue row. None by default; set before the check runs.
    void setObserver(CheckObserver* observer) { observer_ = observer; }
    CheckObserver* observer() const { return observer_; }

    // Appends one log row. Eki is the path of the attached report file: when it exists its whole
    // content goes into EKI, read as the Windows-1254 text the report files are, so that encoding
    // the column's text as Windows-1254 again gives the file's bytes back unchanged. A path that
    // names no file leaves EKI NULL.
    // messageId is the mail's Message-ID (MESAJID; NULL when empty).
    void MesajGittiKaydet(int DosyaID, int KonuTuru, int KacGunKala, const QString& Gonderilenler,
                          const QString& Konu, const QString& Mesaj, const QString& Eki,
                          const QString& messageId = QString());

    // Appends one log row with EKI given as text, or NULL when attachmentText is null. Opens no
    // transaction of its own, so the outgoing queue can pair it with the deletion of its row.
    void appendLogRow(int DosyaID, int KonuTuru, int KacGunKala, const QString& Gonderilenler,
                       const QString& Konu, const QString& Mesaj, const QVariant& attachmentText,
                       const QString& messageId = QString());

    // The content of a report file as it is stored in EKI; a null value when the file is missing
    // or cannot be read.
    static QVariant readAttachment(const QString& filePath);

    // A text cut to at most limit characters, never splitting a surrogate pair.
    static QString cut(const QString& text, int limit);

    // A log MESAJ with a note after it (two carriage returns between, as the log's other parts
    // are set apart): the note survives the column's cut, the text before it is cut instead. An
    // empty note leaves the text as it is.
    static QString withNote(const QString& message, const QString& note);
    static constexpr int NoteLimit = 250;  // the longest note kept

    // The statements, as they go to the database (the same text on every server).
    static QString masterSwitchQuery();
    static QString planQuery(int KonuTuru, int KacGunKala);
    static QString recipientsQuery(int KonuTuru, int KacGunKala);
    static QString logQuery();
    static QString plannedDaysQuery(int KonuTuru);
    static QString sentPairsQuery(int KonuTuru, const QSet<int>& days);

private:
    const TDM1& dm_;
    const Clock& clock_;
    CheckObserver* observer_ = nullptr;
};
