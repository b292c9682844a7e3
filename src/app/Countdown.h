#pragma once

#include <QString>
#include <QtGlobal>

// The decimal text of Sayi made exactly Uzunluk characters long: zeros in front when it is
// shorter, cut to its first Uzunluk characters when it is longer (123 hours shows as "12").
QString SifirlaTamamla(int Sayi, int Uzunluk);

// A remaining time in milliseconds as hh:mm:ss, each part through SifirlaTamamla.
QString remainingTimeText(quint32 remainingMs);
