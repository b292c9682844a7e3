/*
 * Formats a millisecond count as hh:mm:ss by splitting off whole hours, then minutes, then
 * seconds, each padded to two digits.
 */
#include "app/Countdown.h"

QString SifirlaTamamla(int Sayi, int Uzunluk) {
    QString text = QString::number(Sayi);
    while (text.size() < Uzunluk) text.prepend(QLatin1Char('0'));
    return text.left(Uzunluk);
}

QString remainingTimeText(quint32 remainingMs) {
    // For example, 3723000 ms gives 1, 2 and 3, so "01:02:03".
    const quint32 hours = remainingMs / 3600000u;
    const quint32 minutes = (remainingMs - hours * 3600000u) / 60000u;
    const quint32 seconds = (remainingMs - hours * 3600000u - minutes * 60000u) / 1000u;
    return SifirlaTamamla(int(hours), 2) + QLatin1Char(':') + SifirlaTamamla(int(minutes), 2) +
           QLatin1Char(':') + SifirlaTamamla(int(seconds), 2);
}
