#include "mail/MessageId.h"

#include <QHostInfo>
#include <QRegularExpression>

namespace {
QString kimlik(const QString& sol, const QString& gonderen) {
    return QLatin1Char('<') + sol + QLatin1Char('@') + MessageId::alan(gonderen) + QLatin1Char('>');
}
}  // namespace

QString MessageId::alan(const QString& gonderen) {
    // Only what a Message-ID's domain may hold; anything else falls back to the machine name.
    static const QRegularExpression gecerli(QStringLiteral("^[A-Za-z0-9.-]+$"));
    const qsizetype at = gonderen.lastIndexOf(u'@');
    QString a = at >= 0 ? gonderen.mid(at + 1).trimmed() : QString();
    a.remove(u'>');
    if (!gecerli.match(a).hasMatch()) a = QHostInfo::localHostName();
    if (!gecerli.match(a).hasMatch()) a = QStringLiteral("localhost");
    return a;
}

QString MessageId::kuyrukMesaji(const QString& veritabaniKimligi, qint64 epostaQueId,
                                const QString& rowDigest, const QString& gonderen) {
    return kimlik(
        QStringLiteral("kuyruk.%1.%2.%3").arg(epostaQueId).arg(rowDigest, veritabaniKimligi),
        gonderen);
}

QString MessageId::uyariMesaji(const QString& veritabaniKimligi, qint64 dosyaId, int kacGunKala,
                               const QString& gonderen) {
    return kimlik(
        QStringLiteral("uyari.%1.%2.%3").arg(dosyaId).arg(kacGunKala).arg(veritabaniKimligi),
        gonderen);
}
