#include "mail/PickupTransport.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include "mail/AddressList.h"
#include "mail/MessageComposer.h"

namespace {

// Time stamp, a counter of this process and a random part: unique within the folder even when
// two programs drop mails into it in the same millisecond.
QString benzersizAd(const QDir& klasor, const QDateTime& now) {
    static QAtomicInteger<quint32> sayac;
    for (;;) {
        const QString ad =
            QStringLiteral("%1-%2-%3.eml")
                .arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
                .arg(sayac.fetchAndAddRelaxed(1) + 1, 6, 10, QLatin1Char('0'))
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(klasor.filePath(ad))) return ad;
    }
}

}  // namespace

PickupTransport::PickupTransport(QString dir) : dir_(std::move(dir)) {}

DeliveryResult PickupTransport::gonder(const SmtpSettings&, const OutgoingMail& mail) {
    // The same checks as a server would make, so that a mail is refused here exactly when an
    // SMTP send of it would be refused before connecting.
    AddressList::zarfAdresleri(mail.to);
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray mesaj = MessageComposer::icerik(mail, now);

    // Without the folder no mail of the check can go: like an unreachable server.
    if (dir_.isEmpty())
        throw MailError(QStringLiteral("ePosta bırakma klasörü belirtilmemiş."),
                        MailError::Kind::MailConnection);
    QDir klasor(dir_);
    if (!klasor.mkpath(QStringLiteral(".")))
        throw MailError(QStringLiteral("ePosta bırakma klasörü oluşturulamadı: %1").arg(dir_),
                        MailError::Kind::MailConnection, false, dir_);

    const QString yol = klasor.filePath(benzersizAd(klasor, now));
    QSaveFile dosya(yol);
    if (!dosya.open(QIODevice::WriteOnly) || dosya.write(mesaj) != mesaj.size()) {
        throw MailError(
            QStringLiteral("ePosta dosyası yazılamadı: %1 (%2)").arg(yol, dosya.errorString()));
    }
    // The file under its own name is the mail handed over.
    if (mail.teslimOnayi && !mail.teslimOnayi()) {
        dosya.cancelWriting();
        throw TeslimDurduruldu();
    }
    if (!dosya.commit()) {
        throw MailError(
            QStringLiteral("ePosta dosyası yazılamadı: %1 (%2)").arg(yol, dosya.errorString()));
    }
    // A folder refuses no recipient.
    return {};
}
