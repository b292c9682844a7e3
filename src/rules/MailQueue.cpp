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
#include "rules/HourlyCap.h"
#include "rules/MessagePlan.h"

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
      workDir_(workDir) {}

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

    QString veritabaniKimligi;
    if (!kuyruk.isEmpty()) veritabaniKimligi = DatabaseIdentity::oku(dm_);

    for (const QSqlRecord& satir : kuyruk) {
        int gidenMesajSayisi = 0;
        if (cap_.SonBirSaatteFazlaMesajVar(gidenMesajSayisi)) {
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
        mesaj.messageId = MessageId::kuyrukMesaji(
            veritabaniKimligi, SqlValue::integer(satir.value(QStringLiteral("EPOSTAQUEID"))),
            mesaj.from);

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
            const QString yalin = yalinDosyaAdi(ad);
            if (yalin.isEmpty()) continue;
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
            const QString yol = QDir(ekKlasoru).filePath(yalin);
            const QByteArray icerik = alan(satir, icerikKolonlari[i]).toUtf8();
            QFile dosya(yol);
            if (!dosya.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                dosya.write(icerik) != icerik.size() || !dosya.flush())
                throw EkDosyasiHatasi(QStringLiteral("Ek dosyası yazılamadı: %1 (%2)")
                                          .arg(QDir::toNativeSeparators(yol), dosya.errorString()));
            dosya.close();
            if (QFile::exists(yol)) mesaj.attachments.append(yol);
        }

        bool gonderildi = false;
        try {
            transport_.gonder(smtp, mesaj);
            console_.KonsolaYaz(kimeGidecek + QStringLiteral(" adres(ler)ine (") + konu +
                                    QStringLiteral(") konulu mesaj gönderildi."),
                                QStringLiteral("SİYAH"));
            gonderildi = true;
        } catch (const MailError& e) {
            console_.KonsolaYaz(QStringLiteral("HATA: (") + konu +
                                    QStringLiteral(") konulu mesaj gönderilemedi!") + e.text(),
                                QStringLiteral("KIRMIZI"));
        } catch (const std::exception& e) {
            console_.KonsolaYaz(QStringLiteral("HATA: (") + konu +
                                    QStringLiteral(") konulu mesaj gönderilemedi!") +
                                    QString::fromUtf8(e.what()),
                                QStringLiteral("KIRMIZI"));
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
            if (silinen == 1) dm_.commit();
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
                QStringLiteral("KIRMIZI"));
        }
    }
}
