/*
 * Builds Message-IDs of the form <local@domain>. The local part is made from a fixed prefix, a
 * queue or file number, a digest or day count, and the database identity, while domain() derives
 * the right-hand side from the sender address.
 */
#include "mail/MessageId.h"

#include <QHostInfo>
#include <QRegularExpression>

namespace {
QString makeId(const QString& localPart, const QString& sender) {
    return QLatin1Char('<') + localPart + QLatin1Char('@') + MessageId::domain(sender) + QLatin1Char('>');
}
}  // namespace

QString MessageId::domain(const QString& sender) {
    // Only what a Message-ID's domain may hold; anything else falls back to the machine name.
    static const QRegularExpression validHost(QStringLiteral("^[A-Za-z0-9.-]+$"));
    const qsizetype at = sender.lastIndexOf(u'@');
    QString a = at >= 0 ? sender.mid(at + 1).trimmed() : QString();
    a.remove(u'>');
    if (!validHost.match(a).hasMatch()) a = QHostInfo::localHostName();
    if (!validHost.match(a).hasMatch()) a = QStringLiteral("localhost");
    return a;
}

QString MessageId::forQueuedMail(const QString& databaseId, qint64 queueId,
                                const QString& rowDigest, const QString& sender) {
    return makeId(
        QStringLiteral("kuyruk.%1.%2.%3").arg(queueId).arg(rowDigest, databaseId),
        sender);
}

QString MessageId::forNotice(const QString& databaseId, qint64 dosyaId, int daysLeft,
                               const QString& sender) {
    return makeId(
        QStringLiteral("uyari.%1.%2.%3").arg(dosyaId).arg(daysLeft).arg(databaseId),
        sender);
}
