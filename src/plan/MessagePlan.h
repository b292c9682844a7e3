#pragma once

#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>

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
    static constexpr int KonuSiniri = 255;
    static constexpr int MesajSiniri = 500;
    static constexpr int KimeGittiSiniri = 255;
    static constexpr int MesajIdSiniri = 255;

    MessagePlan(const TDM1& dm, const Clock& clock);

    // The clock the log rows are stamped with; the queue's attempt records use it too.
    const Clock& saat() const { return clock_; }

    // True when deadline notices are switched on (SABITLER.GECICIMAILGONDERIMACIK of the first
    // row) and the plan has a row for the pair. Without any SABITLER row the switch counts as off,
    // as it does while the column still holds its default 0.
    bool MesajGidecek(int KonuTuru, int KacGunKala);

    // True when the plan has a row for the pair; the flags are those of the first row returned
    // (NULL counts as false), all false otherwise. The master switch plays no part here.
    bool MesajKimeGidecek(int KonuTuru, int KacGunKala, bool& Olusturan, bool& TescilEden,
                          bool& Yonetici, bool& Musteri);

    // True when the log holds a row for the three values.
    bool MesajGitti(int DosyaID, int KonuTuru, int KacGunKala);

    // Every day count the plan names for KonuTuru, read in one statement; empty while the master
    // switch is off (as MesajGidecek is false then for every day count).
    QSet<int> planliGunler(int KonuTuru);
    // The (DOSYAID, KACGUNKALA) pairs the log holds for KonuTuru and the given day counts, read
    // in one statement, as ciftAnahtari values.
    QSet<qint64> gidenCiftler(int KonuTuru, const QSet<int>& gunler);
    static qint64 ciftAnahtari(int DosyaID, int KacGunKala) {
        return (static_cast<qint64>(DosyaID) << 32) | static_cast<quint32>(KacGunKala);
    }

    // Told the KIMEGITTI text of every log row written, as stored (the hourly cap counts it).
    std::function<void(const QString& kimeGitti)> logaYazildi;

    // Appends one log row. Eki is the path of the attached report file: when it exists its whole
    // content goes into EKI, read as the Windows-1254 text the report files are, so that encoding
    // the column's text as Windows-1254 again gives the file's bytes back unchanged. A path that
    // names no file leaves EKI NULL.
    // mesajId is the mail's Message-ID (MESAJID; NULL when empty).
    void MesajGittiKaydet(int DosyaID, int KonuTuru, int KacGunKala, const QString& Gonderilenler,
                          const QString& Konu, const QString& Mesaj, const QString& Eki,
                          const QString& mesajId = QString());

    // Appends one log row with EKI given as text, or NULL when ekiIcerigi is null. Opens no
    // transaction of its own, so the outgoing queue can pair it with the deletion of its row.
    void logSatiriEkle(int DosyaID, int KonuTuru, int KacGunKala, const QString& Gonderilenler,
                       const QString& Konu, const QString& Mesaj, const QVariant& ekiIcerigi,
                       const QString& mesajId = QString());

    // The content of a report file as it is stored in EKI; a null value when the file is missing
    // or cannot be read.
    static QVariant ekiIcerigiOku(const QString& dosyaYolu);

    // A text cut to at most sinir characters, never splitting a surrogate pair.
    static QString kes(const QString& metin, int sinir);

    // A log MESAJ with a note after it (two carriage returns between, as the log's other parts
    // are set apart): the note survives the column's cut, the text before it is cut instead. An
    // empty note leaves the text as it is.
    static QString notuEkle(const QString& mesaj, const QString& notMetni);
    static constexpr int NotSiniri = 250;  // the longest note kept

    // The statements, as they go to the database (the same text on every server).
    static QString anaAnahtarSorgusu();
    static QString planSorgusu(int KonuTuru, int KacGunKala);
    static QString alicilarSorgusu(int KonuTuru, int KacGunKala);
    static QString logSorgusu();
    static QString planliGunlerSorgusu(int KonuTuru);
    static QString gidenCiftlerSorgusu(int KonuTuru, const QSet<int>& gunler);

private:
    const TDM1& dm_;
    const Clock& clock_;
};
