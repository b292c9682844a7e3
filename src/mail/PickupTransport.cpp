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
QString uniqueName(const QDir& folder, const QDateTime& now) {
    static QAtomicInteger<quint32> counter;
    for (;;) {
        const QString name =
            QStringLiteral("%1-%2-%3.eml")
                .arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
                .arg(counter.fetchAndAddRelaxed(1) + 1, 6, 10, QLatin1Char('0'))
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(folder.filePath(name))) return name;
    }
}

}  // namespace

PickupTransport::PickupTransport(QString dir) : dir_(std::move(dir)) {}

DeliveryResult PickupTransport::send(const SmtpSettings&, const OutgoingMail& mail) {
    // The same checks as a server would make, so that a mail is refused here exactly when an
    // SMTP send of it would be refused before connecting.
    AddressList::envelopeAddresses(mail.to);
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray message = MessageComposer::content(mail, now);

    // Without the folder no mail of the check can go: like an unreachable server.
    if (dir_.isEmpty())
        throw MailError(QStringLiteral("ePosta bırakma klasörü belirtilmemiş."),
                        MailError::Kind::MailConnection);
    QDir folder(dir_);
    if (!folder.mkpath(QStringLiteral(".")))
        throw MailError(QStringLiteral("ePosta bırakma klasörü oluşturulamadı: %1").arg(dir_),
                        MailError::Kind::MailConnection, false, dir_);

    const QString path = folder.filePath(uniqueName(folder, now));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size()) {
        throw MailError(
            QStringLiteral("ePosta dosyası yazılamadı: %1 (%2)").arg(path, file.errorString()));
    }
    // The file under its own name is the mail handed over.
    if (mail.mayHandOver && !mail.mayHandOver()) {
        file.cancelWriting();
        throw SendWithdrawn();
    }
    if (!file.commit()) {
        throw MailError(
            QStringLiteral("ePosta dosyası yazılamadı: %1 (%2)").arg(path, file.errorString()));
    }
    // A folder refuses no recipient.
    return {};
}
