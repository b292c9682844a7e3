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

    // Each step is checked before it is taken, so the value never leaves 64 bits.
    quint64 deger = 0;
    for (const QChar c : tamKisim) {
        const quint64 rakam = static_cast<quint64>(c.unicode() - '0');
        if (deger > (static_cast<quint64>(enBuyuk) - rakam) / 10) {
            sonuc(ok, false);
            return Currency();
        }
        deger = deger * 10 + rakam;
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
        if (deger > static_cast<quint64>(enBuyuk)) {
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

namespace {
// An unsigned 128-bit number as two 64-bit words: just what the exact quotient needs, in plain
// C++ on every compiler.
struct IkiKelime {
    quint64 yuksek = 0;
    quint64 dusuk = 0;

    // Shifted left by n bits (n < 128; the caller makes sure nothing falls off the top).
    IkiKelime solaKaydir(int n) const {
        if (n == 0) return *this;
        if (n >= 64) return {dusuk << (n - 64), 0};
        return {(yuksek << n) | (dusuk >> (64 - n)), dusuk << n};
    }
};

int bitSayisi(quint64 x) {
    int n = 0;
    while (x) {
        ++n;
        x >>= 1;
    }
    return n;
}

// pay / bolen with its remainder, bit by bit. The quotient must fit 64 bits.
quint64 bol(IkiKelime pay, quint64 bolen, quint64& kalan) {
    quint64 bolum = 0;
    quint64 r = 0;
    for (int i = 127; i >= 0; --i) {
        const quint64 bit = i >= 64 ? (pay.yuksek >> (i - 64)) & 1 : (pay.dusuk >> i) & 1;
        // r < bolen before the shift, so r * 2 + bit < 2 * bolen: the top bit tells an overflow.
        const bool tasti = (r >> 63) != 0;
        r = (r << 1) | bit;
        bolum <<= 1;
        if (tasti || r >= bolen) {
            r -= bolen;
            bolum |= 1;
        }
    }
    kalan = r;
    return bolum;
}
}  // namespace

Currency Currency::bolum(Currency tutar, double miktar) {
    if (miktar == 0.0 || !std::isfinite(miktar)) return Currency();
    if (tutar.units_ == 0) return Currency();
    const bool negatif = (tutar.units_ < 0) != (miktar < 0);
    // The magnitude of the amount; the smallest qint64 has one, 2^63, as an unsigned number.
    const quint64 a = tutar.units_ < 0 ? quint64(0) - static_cast<quint64>(tutar.units_)
                                       : static_cast<quint64>(tutar.units_);

    // The quantity is exactly m * 2^us with m a whole number of at most 53 bits.
    int us = 0;
    const double kesir = std::frexp(std::fabs(miktar), &us);
    const quint64 m = static_cast<quint64>(std::ldexp(kesir, 53));
    us -= 53;

    // The quotient a / (m * 2^us), exactly: pay / bolen with both whole numbers.
    IkiKelime pay{0, a};
    quint64 bolen = m;
    if (us < 0) {
        // a * 2^-us / m: a quotient beyond 64 bits is out of range anyway.
        if (bitSayisi(a) - us - bitSayisi(m) > 64) return Currency();
        pay = pay.solaKaydir(-us);
    } else if (us > 0) {
        // a / (m * 2^us): a divisor beyond 64 bits is more than twice any amount, so the
        // quotient is below one half and rounds to 0.
        if (bitSayisi(m) + us > 64) return Currency();
        bolen = m << us;
    }
    // pay < 2^(64 + bits(m)) <= 2^117 and the quotient fits 64 bits, as checked above, or
    // pay < 2^64 when nothing was shifted.
    if (pay.yuksek >= bolen) return Currency();
    quint64 kalan = 0;
    quint64 q = bol(pay, bolen, kalan);

    // To the nearest ten-thousandth, ties to the even neighbour.
    const quint64 eksik = bolen - kalan;  // kalan > eksik: above one half
    if (kalan > eksik || (kalan == eksik && (q & 1))) ++q;
    if (q > static_cast<quint64>(enBuyuk)) return Currency();
    const qint64 u = static_cast<qint64>(q);
    return Currency(negatif ? -u : u);
}
