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

QString dateAndTime(const QDateTime& dt) {
    return dt.isValid() ? RegionalFormat::instance().dateAndTime(dt) : QStringLiteral("-");
}

QJsonValue jsonZaman(const QDateTime& dt) {
    return dt.isValid() ? QJsonValue(dt.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

// Fits a text into a column of the table: cut with "…" or padded with blanks.
QString sutun(const QString& metin, int genislik) {
    if (metin.size() > genislik) return metin.left(genislik - 1) + QChar(0x2026);
    return metin.leftJustified(genislik);
}

}  // namespace

QueueStatus QueueStatus::read(const TDM1& dm, const QDateTime& simdi) {
    using namespace SqlValue;
    QueueStatus d;
    d.zaman = simdi;

    const QList<QSqlRecord> kuyruk = dm.readAll(
        QStringLiteral("SELECT COUNT(*) AS SAYI, MIN(EKLEMEZAMANI) AS ENESKI FROM EPOSTAQUE"));
    if (!kuyruk.isEmpty()) {
        d.kuyrukUzunlugu = int(integer(kuyruk.first().value(0)));
        d.enEskiSatir = dateTime(kuyruk.first().value(1));
    }

    // Records of rows already gone are left out here; the next drain removes them.
    const QList<QSqlRecord> denemeler = dm.readAll(QStringLiteral(
        "SELECT D.EPOSTAQUEID, Q.KIMEGIDECEK, Q.KONU, D.DENEMESAYISI, D.KALICIHATASAYISI, "
        "D.ILKDENEME, D.SONDENEME, D.SONHATATURU, D.SONHATA, D.BEKLETILIYOR FROM EPOSTADENEME D "
        "INNER JOIN EPOSTAQUE Q ON Q.EPOSTAQUEID = D.EPOSTAQUEID ORDER BY D.EPOSTAQUEID"));
    for (const QSqlRecord& r : denemeler) {
        Satir s;
        s.kuyrukId = integer(r.value(0));
        s.alicilar = text(r.value(1));
        s.konu = text(r.value(2));
        s.denemeSayisi = int(integer(r.value(3)));
        s.kaliciHataSayisi = int(integer(r.value(4)));
        s.ilkDeneme = dateTime(r.value(5));
        s.sonDeneme = dateTime(r.value(6));
        s.sonHataTuru = text(r.value(7));
        // Stored by earlier versions too, which kept a login's base64 form: scrubbed on the way
        // out as well as on the way in.
        s.sonHata = SecretScrubber::scrub(text(r.value(8)));
        s.bekletiliyor = boolean(r.value(9));
        d.satirlar.append(s);
    }

    for (const QSqlRecord& r : dm.readAll(dm.dialect().lastHourQuery())) {
        ++d.sonSaatMesaj;
        d.sonSaatAdres += HourlyCap::adresSayisi(text(r.value(1)));
    }

    d.saatlikSinir = Settings::SaatlikMailAdedi.defaultValue;
    d.checkIntervalMinutes = Settings::KontrolDakikaAraligi.defaultValue;
    const QList<QSqlRecord> ayar = dm.readAll(QStringLiteral(
        "SELECT SAATLIKMAILADEDI, KONTROLDAKIKAARALIGI FROM MESAJAYAR ORDER BY MESAJAYARID"));
    if (!ayar.isEmpty()) {
        d.saatlikSinir = HourlyCap::sinirOku(text(ayar.first().value(0)));
        d.checkIntervalMinutes =
            Settings::storedNumber(ayar.first().value(1), Settings::KontrolDakikaAraligi);
    }
    // As the countdown bounds it.
    d.checkIntervalMinutes = qBound(1, d.checkIntervalMinutes, 71582);

    const QList<QSqlRecord> son =
        dm.readAll(QStringLiteral("SELECT MAX(GONDERIMZAMANI) FROM GIDENMESAJLOG"));
    if (!son.isEmpty()) d.sonGonderim = dateTime(son.first().value(0));

    d.checks = CheckOutcomes::read(dm);
    return d;
}

bool QueueStatus::isRecent(const CheckOutcomes::Row& check) const {
    return check.start.isValid() &&
           check.start.secsTo(zaman) <= 2 * qint64(qMax(1, checkIntervalMinutes)) * 60;
}

int QueueStatus::recentChecks() const {
    int n = 0;
    for (const CheckOutcomes::Row& c : checks) n += isRecent(c) ? 1 : 0;
    return n;
}

int QueueStatus::failingChecks() const {
    int n = 0;
    for (const CheckOutcomes::Row& c : checks)
        n += isRecent(c) && c.outcome == CheckOutcomes::Outcome::Failed ? 1 : 0;
    return n;
}

int QueueStatus::bekletilenSayisi() const {
    int n = 0;
    for (const Satir& s : satirlar) n += s.bekletiliyor ? 1 : 0;
    return n;
}

int QueueStatus::basarisizSayisi() const {
    return int(satirlar.size()) - bekletilenSayisi();
}

QString QueueStatus::sureMetni(qint64 saniye) {
    if (saniye < 60) return QStringLiteral("1 dakikadan az");
    const qint64 dakika = saniye / 60;
    QStringList parcalar;
    if (dakika >= 24 * 60) parcalar << QStringLiteral("%1 gün").arg(dakika / (24 * 60));
    if (dakika >= 60) parcalar << QStringLiteral("%1 saat").arg((dakika / 60) % 24);
    parcalar << QStringLiteral("%1 dakika").arg(dakika % 60);
    return parcalar.join(QLatin1Char(' '));
}

QString QueueStatus::ozet() const {
    return QStringLiteral("Kuyruk: %1 e-posta, %2 başarısız, %3 bekletilen")
        .arg(kuyrukUzunlugu)
        .arg(basarisizSayisi())
        .arg(bekletilenSayisi());
}

QString QueueStatus::metin() const {
    QStringList out;
    out << QStringLiteral("ZorirEderer e-posta kuyruğu durumu (%1)").arg(dateAndTime(zaman));
    out << QStringLiteral("Kuyruktaki e-posta sayısı : %1").arg(kuyrukUzunlugu);
    if (kuyrukUzunlugu > 0) {
        const QString yas = enEskiSatir.isValid()
                                ? QStringLiteral("%1 (%2 önce)")
                                      .arg(dateAndTime(enEskiSatir),
                                           sureMetni(qMax<qint64>(0, enEskiSatir.secsTo(zaman))))
                                : QStringLiteral("bilinmiyor (EKLEMEZAMANI boş)");
        out << QStringLiteral("En eski satır             : %1").arg(yas);
    }
    out << QStringLiteral(
               "Son bir saatte giden      : %1 mesaj, %2 adres (saatlik sınır: %3 adres)")
               .arg(sonSaatMesaj)
               .arg(sonSaatAdres)
               .arg(saatlikSinir);
    out << QStringLiteral("Son gönderim (günlükten)  : %1")
               .arg(sonGonderim.isValid() ? dateAndTime(sonGonderim)
                                          : QStringLiteral("günlükte kayıt yok"));
    out << QStringLiteral("Başarısız satır           : %1").arg(basarisizSayisi());
    out << QStringLiteral("Bekletilen satır          : %1").arg(bekletilenSayisi());
    out << QStringLiteral("Kontroller (son %1 dakika): %2 program, %3 başarısız")
               .arg(2 * checkIntervalMinutes)
               .arg(recentChecks())
               .arg(failingChecks());
    if (recentChecks() == 0)
        out << errorLine(QStringLiteral("Son %1 dakikada hiçbir program kontrol yapmadı."))
                   .arg(2 * checkIntervalMinutes);
    if (!checks.isEmpty()) {
        out << QString();
        out << sutun(QStringLiteral("Program"), 14) + sutun(QStringLiteral("Bilgisayar"), 20) +
                   sutun(QStringLiteral("Başladı"), 21) + sutun(QStringLiteral("Bitti"), 21) +
                   QStringLiteral("Sonuç");
        for (const CheckOutcomes::Row& c : checks) {
            QString sonuc = CheckOutcomes::displayText(c.outcome);
            if (!isRecent(c)) sonuc += QStringLiteral(" (eski)");
            out << sutun(c.program, 14) + sutun(c.host + QLatin1Char('/') + c.user, 20) +
                       sutun(dateAndTime(c.start), 21) + sutun(dateAndTime(c.end), 21) + sonuc;
            if (c.outcome == CheckOutcomes::Outcome::Failed)
                out << QStringLiteral("          Hata     : ") + c.errorKind +
                           QStringLiteral(": ") + c.errorText;
        }
    }
    if (satirlar.isEmpty()) return out.join(QLatin1Char('\n')) + QLatin1Char('\n');

    out << QString();
    out << sutun(QStringLiteral("ID"), 10) + sutun(QStringLiteral("Durum"), 14) +
               sutun(QStringLiteral("Deneme"), 8) + sutun(QStringLiteral("Son deneme"), 21) +
               QStringLiteral("Hata türü");
    for (const Satir& s : satirlar) {
        out << sutun(QString::number(s.kuyrukId), 10) +
                   sutun(s.bekletiliyor ? QStringLiteral("BEKLETİLİYOR")
                                        : QStringLiteral("başarısız"),
                         14) +
                   sutun(QString::number(s.denemeSayisi), 8) + sutun(dateAndTime(s.sonDeneme), 21) +
                   s.sonHataTuru;
        out << QStringLiteral("          Alıcılar : ") + s.alicilar;
        out << QStringLiteral("          Konu     : ") + s.konu;
        out << QStringLiteral("          Son hata : ") + s.sonHata;
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray QueueStatus::json() const {
    QJsonArray rows;
    for (const Satir& s : satirlar) {
        rows.append(QJsonObject{
            {QStringLiteral("id"), s.kuyrukId},
            {QStringLiteral("state"),
             s.bekletiliyor ? QStringLiteral("held") : QStringLiteral("failing")},
            {QStringLiteral("recipients"), s.alicilar},
            {QStringLiteral("subject"), s.konu},
            {QStringLiteral("attempts"), s.denemeSayisi},
            {QStringLiteral("permanent_failures_in_a_row"), s.kaliciHataSayisi},
            {QStringLiteral("first_attempt"), jsonZaman(s.ilkDeneme)},
            {QStringLiteral("last_attempt"), jsonZaman(s.sonDeneme)},
            {QStringLiteral("last_error_kind"), s.sonHataTuru},
            {QStringLiteral("last_error"), s.sonHata},
        });
    }
    QJsonArray checkRows;
    for (const CheckOutcomes::Row& c : checks) {
        checkRows.append(QJsonObject{
            {QStringLiteral("program"), c.program},
            {QStringLiteral("host"), c.host},
            {QStringLiteral("user"), c.user},
            {QStringLiteral("start"), jsonZaman(c.start)},
            {QStringLiteral("end"), jsonZaman(c.end)},
            {QStringLiteral("outcome"), CheckOutcomes::jsonText(c.outcome)},
            {QStringLiteral("recent"), isRecent(c)},
            {QStringLiteral("error_kind"),
             c.errorKind.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(c.errorKind)},
            {QStringLiteral("error"),
             c.errorText.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(c.errorText)},
            {QStringLiteral("unsent"), c.unsent},
        });
    }
    const QJsonValue yas = kuyrukUzunlugu > 0 && enEskiSatir.isValid()
                               ? QJsonValue(qMax<qint64>(0, enEskiSatir.secsTo(zaman)))
                               : QJsonValue(QJsonValue::Null);
    const QJsonObject kok{
        {QStringLiteral("time"), jsonZaman(zaman)},
        {QStringLiteral("queue_length"), kuyrukUzunlugu},
        {QStringLiteral("oldest_queued"),
         kuyrukUzunlugu > 0 ? jsonZaman(enEskiSatir) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("oldest_age_seconds"), yas},
        {QStringLiteral("failing"), basarisizSayisi()},
        {QStringLiteral("held"), bekletilenSayisi()},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("last_hour"), QJsonObject{{QStringLiteral("mails"), sonSaatMesaj},
                                                  {QStringLiteral("addresses"), sonSaatAdres},
                                                  {QStringLiteral("cap"), saatlikSinir}}},
        {QStringLiteral("last_sent"), jsonZaman(sonGonderim)},
        {QStringLiteral("check_interval_minutes"), checkIntervalMinutes},
        {QStringLiteral("recent_checks"), recentChecks()},
        {QStringLiteral("failing_checks"), failingChecks()},
        {QStringLiteral("checks"), checkRows},
        {QStringLiteral("exit_code"), exitCode()},
    };
    return QJsonDocument(kok).toJson(QJsonDocument::Indented);
}
