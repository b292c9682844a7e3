#include "report/Currency.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {
constexpr qint64 enBuyuk = std::numeric_limits<qint64>::max();

bool sonuc(bool* ok, bool deger) {
    if (ok) *ok = deger;
    return deger;
}
}  // namespace

Currency Currency::fromDecimalText(const QString& text, bool* ok) {
    const QString s = text.trimmed();
    int i = 0;
    bool negatif = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        negatif = s[i] == QLatin1Char('-');
        ++i;
    }

    // The value is digits * 10^ondalikUssu.
    QString digits;
    int ondalikUssu = 0;
    bool noktaGecti = false;
    bool rakamVar = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isDigit() && c.unicode() < 128) {
            digits += c;
            rakamVar = true;
            if (noktaGecti) --ondalikUssu;
        } else if (c == QLatin1Char('.') && !noktaGecti) {
            noktaGecti = true;
        } else {
            break;
        }
    }
    if (!rakamVar) {
        sonuc(ok, false);
        return Currency();
    }
    if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        bool ussuOk = false;
        const int us = s.mid(i + 1).toInt(&ussuOk);
        if (!ussuOk) {
            sonuc(ok, false);
            return Currency();
        }
        // Keeps the sum far from overflow; such exponents end up as 0 or out of range below.
        ondalikUssu += qBound(-1000, us, 1000);
        i = s.size();
    }
    if (i != s.size()) {
        sonuc(ok, false);
        return Currency();
    }

    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
    if (digits == QLatin1String("0")) {
        sonuc(ok, true);
        return Currency();
    }

    // Move the decimal point four places to the right, then keep the whole part.
    const int kaydirma = ondalikUssu + 4;
    QString tamKisim = digits;
    QString atilan;
    if (kaydirma >= 0) {
        if (digits.size() + kaydirma > 19) {
            sonuc(ok, false);
            return Currency();
        }
        tamKisim += QString(kaydirma, QLatin1Char('0'));
    } else {
        const int atilacak = -kaydirma;
        if (atilacak > tamKisim.size())
            tamKisim = QString(atilacak - tamKisim.size(), QLatin1Char('0')) + tamKisim;
        atilan = tamKisim.right(atilacak);
        tamKisim.chop(atilacak);
    }

    unsigned __int128 deger = 0;
    for (const QChar c : tamKisim) {
        deger = deger * 10 + static_cast<unsigned>(c.unicode() - '0');
        if (deger > static_cast<unsigned __int128>(enBuyuk)) {
            sonuc(ok, false);
            return Currency();
        }
    }

    // Half to even on the digits that did not fit.
    if (!atilan.isEmpty()) {
        const QChar ilk = atilan.at(0);
        bool yukari = false;
        if (ilk > QLatin1Char('5')) {
            yukari = true;
        } else if (ilk == QLatin1Char('5')) {
            bool kalanSifirDegil = false;
            for (int k = 1; k < atilan.size(); ++k)
                if (atilan.at(k) != QLatin1Char('0')) kalanSifirDegil = true;
            yukari = kalanSifirDegil || (deger % 2 == 1);
        }
        if (yukari) ++deger;
        if (deger > static_cast<unsigned __int128>(enBuyuk)) {
            sonuc(ok, false);
            return Currency();
        }
    }

    sonuc(ok, true);
    const qint64 u = static_cast<qint64>(deger);
    return Currency(negatif ? -u : u);
}

Currency Currency::fromVariant(const QVariant& v, bool* ok) {
    if (!v.isValid() || v.isNull()) {
        sonuc(ok, true);
        return Currency();
    }
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar: {
            const qint64 i = v.toLongLong();
            if (i > enBuyuk / olcek || i < -(enBuyuk / olcek)) {
                sonuc(ok, false);
                return Currency();
            }
            sonuc(ok, true);
            return Currency(i * olcek);
        }
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar: {
            const quint64 u = v.toULongLong();
            if (u > static_cast<quint64>(enBuyuk / olcek)) {
                sonuc(ok, false);
                return Currency();
            }
            sonuc(ok, true);
            return Currency(static_cast<qint64>(u) * olcek);
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            if (!std::isfinite(d)) {
                sonuc(ok, false);
                return Currency();
            }
            // The shortest text that reads back as the same double is the decimal the database
            // meant: 0.1 gives "0.1", not 0.1000000000000000055511151231257827.
            return fromDecimalText(QString::number(d, 'g', QLocale::FloatingPointShortest), ok);
        }
        default:
            if (v.toString().trimmed().isEmpty()) {
                sonuc(ok, true);
                return Currency();
            }
            return fromDecimalText(v.toString(), ok);
    }
}

Currency Currency::bolum(Currency tutar, double miktar) {
    if (miktar == 0.0 || !std::isfinite(miktar)) return Currency();
    // Extended precision keeps the halfway cases (0.0125 / 8 and the like) exact, and the
    // default rounding mode of nearbyint is to nearest with ties to even.
    const long double bolum =
        static_cast<long double>(tutar.units_) / static_cast<long double>(miktar);
    if (!std::isfinite(bolum)) return Currency();
    const long double yuvarlak = std::nearbyintl(bolum);
    if (yuvarlak > static_cast<long double>(enBuyuk) ||
        yuvarlak < -static_cast<long double>(enBuyuk))
        return Currency();
    return Currency(static_cast<qint64>(yuvarlak));
}
