#include "app/Countdown.h"

QString SifirlaTamamla(int Sayi, int Uzunluk) {
    QString text = QString::number(Sayi);
    while (text.size() < Uzunluk) text.prepend(QLatin1Char('0'));
    return text.left(Uzunluk);
}

QString kalanZamanMetni(quint32 kalanMs) {
    const quint32 saat = kalanMs / 3600000u;
    const quint32 dakika = (kalanMs - saat * 3600000u) / 60000u;
    const quint32 saniye = (kalanMs - saat * 3600000u - dakika * 60000u) / 1000u;
    return SifirlaTamamla(int(saat), 2) + QLatin1Char(':') + SifirlaTamamla(int(dakika), 2) +
           QLatin1Char(':') + SifirlaTamamla(int(saniye), 2);
}
