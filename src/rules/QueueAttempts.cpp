#include "rules/QueueAttempts.h"

#include <QSqlRecord>

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "helpers/SecretScrubber.h"

namespace {

const QString kaliciArtir = QStringLiteral(
    "UPDATE EPOSTADENEME SET DENEMESAYISI = DENEMESAYISI + 1, "
    "KALICIHATASAYISI = KALICIHATASAYISI + 1, SONDENEME = ?, SONHATATURU = ?, SONHATA = ? "
    "WHERE EPOSTAQUEID = ?");
const QString geciciArtir = QStringLiteral(
    "UPDATE EPOSTADENEME SET DENEMESAYISI = DENEMESAYISI + 1, KALICIHATASAYISI = 0, "
    "SONDENEME = ?, SONHATATURU = ?, SONHATA = ? WHERE EPOSTAQUEID = ?");
const QString ilkKayit = QStringLiteral(
    "INSERT INTO EPOSTADENEME (EPOSTAQUEID, DENEMESAYISI, KALICIHATASAYISI, ILKDENEME, "
    "SONDENEME, SONHATATURU, SONHATA, BEKLETILIYOR) VALUES (?, 1, ?, ?, ?, ?, ?, 0)");
// Only the statement that actually turns the mark on touches a row, so exactly one attempt,
// on one instance, learns that it made the row held.
const QString bekletmeyeAl = QStringLiteral(
    "UPDATE EPOSTADENEME SET BEKLETILIYOR = 1 WHERE EPOSTAQUEID = ? AND BEKLETILIYOR = 0 AND "
    "KALICIHATASAYISI >= ?");

}  // namespace

QueueAttempts::QueueAttempts(const TDM1& dm) : dm_(dm) {}

bool QueueAttempts::kaliciRet(const MailError& e) {
    return e.permanent() && (e.kind() == MailError::Kind::RecipientRefused ||
                          e.kind() == MailError::Kind::MessageRefused);
}

QString QueueAttempts::hataTuru(const MailError& e) {
    const QString sure = e.temporary() ? QStringLiteral("-gecici") : QStringLiteral("-kalici");
    switch (e.kind()) {
        case MailError::Kind::MailConnection:
            return QStringLiteral("baglanti");
        case MailError::Kind::MailLogin:
            return QStringLiteral("kimlik");
        case MailError::Kind::RecipientRefused:
            return QStringLiteral("alici") + sure;
        case MailError::Kind::MessageRefused:
            return QStringLiteral("mesaj") + sure;
        default:  // not a mail kind
            break;
    }
    return QStringLiteral("diger");
}

void QueueAttempts::sahipsizleriSil() const {
    dm_.exec(
        QStringLiteral("DELETE FROM EPOSTADENEME WHERE NOT EXISTS (SELECT 1 FROM EPOSTAQUE Q WHERE "
                       "Q.EPOSTAQUEID = EPOSTADENEME.EPOSTAQUEID)"));
}

QHash<qint64, bool> QueueAttempts::kayitlar() const {
    QHash<qint64, bool> out;
    for (const QSqlRecord& r :
         dm_.readAll(QStringLiteral("SELECT EPOSTAQUEID,BEKLETILIYOR FROM EPOSTADENEME")))
        out.insert(SqlValue::integer(r.value(0)), SqlValue::integer(r.value(1)) == 1);
    return out;
}

QSet<qint64> QueueAttempts::bekletilenler() const {
    QSet<qint64> out;
    const QHash<qint64, bool> hepsi = kayitlar();
    for (auto it = hepsi.cbegin(); it != hepsi.cend(); ++it)
        if (it.value()) out.insert(it.key());
    return out;
}

bool QueueAttempts::basarisizKaydet(qint64 kuyrukId, const QDateTime& zaman, const QString& kind,
                                    bool permanent, const QString& text, const QString& sifre,
                                    int sinir) const {
    const QString saklanan = SecretScrubber::scrub(text, {sifre}).left(SonHataSiniri);
    const QString& artir = permanent ? kaliciArtir : geciciArtir;
    const QVariantList guncelleme{zaman, kind, saklanan, kuyrukId};
    if (dm_.exec(artir, guncelleme) == 0) {
        try {
            dm_.exec(ilkKayit, {kuyrukId, permanent ? 1 : 0, zaman, zaman, kind, saklanan});
        } catch (const DatabaseError&) {
            // Another instance wrote the row's first record in the meantime: count on top of
            // it. When there is still none, the insert's own error was the real one.
            if (dm_.exec(artir, guncelleme) == 0) throw;
        }
    }
    if (!permanent || sinir <= 0) return false;
    return dm_.exec(bekletmeyeAl, {kuyrukId, sinir}) == 1;
}

QString QueueAttempts::silKomutu() {
    return QStringLiteral("DELETE FROM EPOSTADENEME WHERE EPOSTAQUEID = ?");
}

int QueueAttempts::serbestBirak(qint64 kuyrukId) const {
    return dm_.exec(silKomutu(), {kuyrukId});
}

int QueueAttempts::tumunuSerbestBirak() const {
    return dm_.exec(QStringLiteral("DELETE FROM EPOSTADENEME"));
}

bool QueueAttempts::isQueued(qint64 queueId) const {
    return !dm_.readAll(QStringLiteral("SELECT EPOSTAQUEID FROM EPOSTAQUE WHERE EPOSTAQUEID = ?"),
                        {queueId})
                .isEmpty();
}
