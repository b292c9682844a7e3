#include "rules/MailQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>

#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseIdentity.h"
#include "data/SqlValue.h"
#include "mail/MailTransport.h"
#include "mail/MessageId.h"
#include "mail/OutgoingMail.h"
#include "mail/SetMailSettings.h"
#include "mail/SettingsInput.h"
#include "plan/MessagePlan.h"
#include "rules/HourlyCap.h"

namespace {

const QString geciciKlasorAdi = QStringLiteral("epostatemp");

QString alan(const QSqlRecord& satir, const char* ad) {
    return SqlValue::text(satir.value(QLatin1String(ad)));
}

}  // namespace

MailQueue::MailQueue(const TDM1& dm, Console& console, HourlyCap& cap, MessagePlan& plan,
                     SettingsInput& input, MailTransport& transport, const QString& workDir)
    : dm_(dm),
      console_(console),
      cap_(cap),
      plan_(plan),
      input_(input),
      transport_(transport),
      workDir_(workDir),
      denemeler_(dm) {}

QString MailQueue::bekletmeMetni(qint64 kuyrukId, const QString& konu, int sinir,
                                 const QString& neden) {
    return QStringLiteral(
               "HATA: %1 numaralı kuyruk satırı (%2) art arda %3 kez kalıcı olarak reddedildi; "
               "bekletmeye alındı ve artık gönderilmeyecek. Son hata: %4 Yeniden denemek için: "
               "zorirederer --retry %1")
        .arg(kuyrukId)
        .arg(konu)
        .arg(sinir)
        .arg(neden);
}

QString MailQueue::geciciKlasor() const {
    return QDir(workDir_).filePath(geciciKlasorAdi);
}

QString MailQueue::yalinDosyaAdi(const QString& ad) {
    // The names come from other programs: a folder or drive part must never steer the file out
    // of the temporary folder, on Windows or elsewhere.
    const qsizetype ayrac =
        std::max({ad.lastIndexOf(QLatin1Char('/')), ad.lastIndexOf(QLatin1Char('\\')),
                  ad.lastIndexOf(QLatin1Char(':'))});
    const QString yalin = ad.mid(ayrac + 1);
    if (yalin.isEmpty() || yalin == QLatin1String(".") || yalin == QLatin1String(".."))
        return QString();
    return yalin;
}

QString MailQueue::notrEkAdi(const QString& ad, int sira) {
    QString notr = QStringLiteral("ek%1").arg(sira);
    const QString yalin = yalinDosyaAdi(ad);
    const qsizetype nokta = yalin.lastIndexOf(QLatin1Char('.'));
    if (nokta > 0) {
        // Kept so that the recipient's mail reader still knows what opens it.
        const QString uzanti = yalin.mid(nokta);
        if (uzanti.size() > 1 && uzanti.toUtf8().size() <= 16) notr += uzanti;
    }
    return notr;
}

QString MailQueue::ekDosyaAdi(const QString& ad, int sira) {
    const QString yalin = yalinDosyaAdi(ad);
    // A file name holds at most 255 bytes on Linux; the column holds 255 letters, and a Turkish
    // letter takes two bytes.
    if (yalin.isEmpty() || yalin.toUtf8().size() > 255 || yalin.contains(QChar(0)))
        return notrEkAdi(ad, sira);
    return yalin;
}

QString MailQueue::logMesaji(const QString& mesaj, const QStringList& ekAdlari) {
    QString metin =
        mesaj + QStringLiteral("\r\r") + QStringLiteral("Mesaj Ekleri (Bilgi amaçlıdır) ");
    for (const QString& ad : ekAdlari)
        if (!ad.isEmpty()) metin += QStringLiteral("  ") + ad;
    return metin;
}

void MailQueue::TescilKontrolEtMesajGonder() {
    // The folder is only needed for attachments: when it cannot be made, a row that carries one
    // ends the drain at its write, while rows without attachments (and an empty queue) go on.
    const QString klasor = geciciKlasor();
    QDir().mkpath(klasor);

    QList<QSqlRecord> kuyruk;
    try {
        kuyruk = dm_.readAll(QStringLiteral("SELECT * FROM EPOSTAQUE"));
    } catch (const DatabaseError& e) {
        throw DatabaseError(
            QStringLiteral("Giden e-posta kuyruğu (EPOSTAQUE) okunamadı! %1").arg(e.text()));
    }

    // An empty queue costs this one statement: the records of rows that are gone wait for the
    // next drain that has work, and nothing reads them meanwhile (the status joins the queue).
    if (kuyruk.isEmpty()) return;

    // Records of rows that are gone (sent elsewhere, or deleted by their own program) go in
    // one statement; then the rows with a record, held or not, are known before any of them
    // could be tried. The check lock keeps other instances from adding records meanwhile.
    denemeler_.sahipsizleriSil();
    const QHash<qint64, bool> kayitlar = denemeler_.kayitlar();

    const QString veritabaniKimligi = DatabaseIdentity::oku(dm_);
    // The hourly count is read once here and kept while the rows go out.
    cap_.baslat(plan_);

    // The rows go out one after another over one connection, closed when the drain ends.
    MailOturumu oturum(transport_);
    for (const QSqlRecord& satir : kuyruk) {
        const qint64 kuyrukId = SqlValue::integer(satir.value(QStringLiteral("EPOSTAQUEID")));
        // A held row costs nothing: no cap, no file, no connection.
        if (kaliciHataSiniri_ > 0 && kayitlar.value(kuyrukId, false)) continue;

        int gidenMesajSayisi = 0;
        if (cap_.SinirDoldu(gidenMesajSayisi)) {
            cap_.limitRaporuYaz(gidenMesajSayisi);
            return;
        }

        const SmtpSettings smtp = SetMailSettings(input_);
        const QString kimeGidecek = alan(satir, "KIMEGIDECEK");
        const QString konu = alan(satir, "KONU");

        OutgoingMail mesaj;
        mesaj.from = input_.hesapAdiText();
        mesaj.to = kimeGidecek;
        mesaj.subject = konu;
        mesaj.body = alan(satir, "MESAJ");
        mesaj.messageId = MessageId::kuyrukMesaji(veritabaniKimligi, kuyrukId, mesaj.from);

        // Each row writes into a folder of its own, named after its EPOSTAQUEID and made
        // unique, and each attachment into a numbered folder inside it: no two rows, no two
        // instances and no two attachments of one row whose names are alike (Windows does not
        // tell "a.txt" from "A.TXT") ever share a file. The folder goes with the row, whether
        // its send succeeded, failed or an error ended the drain.
        std::unique_ptr<QTemporaryDir> satirKlasoru;
        QStringList ekAdlari;
        const char* const adKolonlari[] = {"EKI1ADI", "EKI2ADI", "EKI3ADI"};
        const char* const icerikKolonlari[] = {"EKI1", "EKI2", "EKI3"};
        for (int i = 0; i < 3; ++i) {
            const QString ad = alan(satir, adKolonlari[i]);
            if (ad.isEmpty()) continue;
            ekAdlari.append(ad);
            if (!QFileInfo(klasor).isDir())
                throw EkDosyasiHatasi(
                    QStringLiteral("Ek dosyaları için geçici klasör oluşturulamadı: %1")
                        .arg(QDir::toNativeSeparators(klasor)));
            if (!satirKlasoru) {
                satirKlasoru = std::make_unique<QTemporaryDir>(
                    QDir(klasor).filePath(alan(satir, "EPOSTAQUEID") + QStringLiteral("-XXXXXX")));
                if (!satirKlasoru->isValid())
                    throw EkDosyasiHatasi(
                        QStringLiteral("Ek dosyaları için geçici klasör oluşturulamadı: %1 (%2)")
                            .arg(QDir::toNativeSeparators(klasor), satirKlasoru->errorString()));
            }
            const QString ekKlasoru = satirKlasoru->filePath(QString::number(i + 1));
            if (!QDir().mkpath(ekKlasoru))
                throw EkDosyasiHatasi(
                    QStringLiteral("Ek dosyaları için geçici klasör oluşturulamadı: %1")
                        .arg(QDir::toNativeSeparators(ekKlasoru)));
            const QByteArray icerik = alan(satir, icerikKolonlari[i]).toUtf8();
            auto yaz = [&](const QString& dosyaAdi, QString& hataMetni) {
                const QString yol = QDir(ekKlasoru).filePath(dosyaAdi);
                QFile dosya(yol);
                const bool yazildi = dosya.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                                     dosya.write(icerik) == icerik.size() && dosya.flush();
                hataMetni = QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(yol),
                                                          dosya.errorString());
                return yazildi ? yol : QString();
            };
            QString hataMetni;
            const QString ekAdi = ekDosyaAdi(ad, i + 1);
            QString yol = yaz(ekAdi, hataMetni);
            // A name this system's files cannot carry (too long, or a character the file system
            // forbids) goes under the neutral name; only when that fails too is the folder at
            // fault.
            const QString notr = notrEkAdi(ad, i + 1);
            if (yol.isEmpty() && ekAdi != notr) yol = yaz(notr, hataMetni);
            if (yol.isEmpty())
                throw EkDosyasiHatasi(QStringLiteral("Ek dosyası yazılamadı: %1").arg(hataMetni));
            mesaj.attachments.append(yol);
        }

        bool gonderildi = false;
        try {
            transport_.gonder(smtp, mesaj);
            console_.KonsolaYaz(kimeGidecek + QStringLiteral(" adres(ler)ine (") + konu +
                                    QStringLiteral(") konulu mesaj gönderildi."),
                                Renk::Siyah);
            gonderildi = true;
        } catch (const MailError& e) {
            // A server that cannot be reached or refuses the login ends the check's sending;
            // the row stays for the next check. The attempt is recorded, but never as a
            // refusal of this row.
            if (e.gonderimiDurdurur()) {
                denemeler_.basarisizKaydet(kuyrukId, plan_.saat().now(), QueueAttempts::hataTuru(e),
                                           false, e.text(), smtp.password, kaliciHataSiniri_);
                throw;
            }
            console_.KonsolaYaz(QStringLiteral("HATA: (") + konu +
                                    QStringLiteral(") konulu mesaj gönderilemedi!") + e.text(),
                                Renk::Kirmizi);
            if (denemeler_.basarisizKaydet(kuyrukId, plan_.saat().now(), QueueAttempts::hataTuru(e),
                                           QueueAttempts::kaliciRet(e), e.text(), smtp.password,
                                           kaliciHataSiniri_))
                console_.KonsolaYaz(bekletmeMetni(kuyrukId, konu, kaliciHataSiniri_, e.text()),
                                    Renk::Kirmizi);
        } catch (const std::exception& e) {
            const QString metin = QString::fromUtf8(e.what());
            console_.KonsolaYaz(QStringLiteral("HATA: (") + konu +
                                    QStringLiteral(") konulu mesaj gönderilemedi!") + metin,
                                Renk::Kirmizi);
            denemeler_.basarisizKaydet(kuyrukId, plan_.saat().now(), QStringLiteral("diger"), false,
                                       metin, smtp.password, kaliciHataSiniri_);
        }
        satirKlasoru.reset();
        if (!gonderildi) continue;

        // The log row and the deletion stand or fall together: a logged mail never stays queued
        // and a queued mail is never deleted unlogged. When either fails, the row stays and
        // goes again at the next check. The deletion must take exactly this one row: when it
        // is gone already, someone else sent it too, and this log row would count it twice.
        dm_.transaction();
        int silinen = 0;
        try {
            plan_.logSatiriEkle(
                static_cast<int>(SqlValue::integer(satir.value(QStringLiteral("DOSYAID")))), 1, 0,
                kimeGidecek, konu, logMesaji(mesaj.body, ekAdlari), QVariant(), mesaj.messageId);
            silinen = dm_.exec(QStringLiteral("DELETE FROM EPOSTAQUE WHERE EPOSTAQUEID = ?"),
                               {satir.value(QStringLiteral("EPOSTAQUEID"))});
            if (silinen == 1) {
                // The row's failures go with it: a later row that happens to get the same
                // EPOSTAQUEID starts clean. A row that never failed has nothing to remove, and
                // the usual mail costs no statement for it.
                if (kayitlar.contains(kuyrukId))
                    dm_.exec(QueueAttempts::silKomutu(), {kuyrukId});
                dm_.commit();
            }
        } catch (...) {
            dm_.rollback();
            throw;
        }
        if (silinen != 1) {
            dm_.rollback();
            console_.KonsolaYaz(
                QStringLiteral("HATA: (") + konu +
                    QStringLiteral(") konulu mesajın kuyruk kaydı silinemedi (silinen satır: %1); "
                                   "günlük kaydı geri alındı. Mesaj başka bir iş istasyonundan "
                                   "da gönderilmiş olabilir.")
                        .arg(silinen),
                Renk::Kirmizi);
        }
    }
}
