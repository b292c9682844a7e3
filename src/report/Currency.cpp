#include "report/Currency.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {
constexpr qint64 kLargest = std::numeric_limits<qint64>::max();

bool setOk(bool* ok, bool value) {
    if (ok) *ok = value;
    return value;
}
}  // namespace

Currency Currency::fromDecimalText(const QString& text, bool* ok) {
    const QString s = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }

    // The value is digits * 10^decimalExponent.
    QString digits;
    int decimalExponent = 0;
    bool pastPoint = false;
    bool hasDigit = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isDigit() && c.unicode() < 128) {
            digits += c;
            hasDigit = true;
            if (pastPoint) --decimalExponent;
        } else if (c == QLatin1Char('.') && !pastPoint) {
            pastPoint = true;
        } else {
            break;
        }
    }
    if (!hasDigit) {
        setOk(ok, false);
        return Currency();
    }
    if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        bool exponentOk = false;
        const int exponent = s.mid(i + 1).toInt(&exponentOk);
        if (!exponentOk) {
            setOk(ok, false);
            return Currency();
        }
        // Keeps the sum far from overflow; such exponents end up as 0 or out of range below.
        decimalExponent += qBound(-1000, exponent, 1000);
        i = s.size();
    }
    if (i != s.size()) {
        setOk(ok, false);
        return Currency();
    }

    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
    if (digits == QLatin1String("0")) {
        setOk(ok, true);
        return Currency();
    }

    // Move the decimal point four places to the right, then keep the whole part.
    const int shift = decimalExponent + 4;
    QString wholePart = digits;
    QString dropped;
    if (shift >= 0) {
        if (digits.size() + shift > 19) {
            setOk(ok, false);
            return Currency();
        }
        wholePart += QString(shift, QLatin1Char('0'));
    } else {
        const int dropCount = -shift;
        if (dropCount > wholePart.size())
            wholePart = QString(dropCount - wholePart.size(), QLatin1Char('0')) + wholePart;
        dropped = wholePart.right(dropCount);
        wholePart.chop(dropCount);
    }

    // Each step is checked before it is taken, so the value never leaves 64 bits.
    quint64 value = 0;
    for (const QChar c : wholePart) {
        const quint64 digit = static_cast<quint64>(c.unicode() - '0');
        if (value > (static_cast<quint64>(kLargest) - digit) / 10) {
            setOk(ok, false);
            return Currency();
        }
        value = value * 10 + digit;
    }

    // Half to even on the digits that did not fit.
    if (!dropped.isEmpty()) {
        const QChar first = dropped.at(0);
        bool roundUp = false;
        if (first > QLatin1Char('5')) {
            roundUp = true;
        } else if (first == QLatin1Char('5')) {
            bool restNonZero = false;
            for (int k = 1; k < dropped.size(); ++k)
                if (dropped.at(k) != QLatin1Char('0')) restNonZero = true;
            roundUp = restNonZero || (value % 2 == 1);
        }
        if (roundUp) ++value;
        if (value > static_cast<quint64>(kLargest)) {
            setOk(ok, false);
            return Currency();
        }
    }

    setOk(ok, true);
    const qint64 u = static_cast<qint64>(value);
    return Currency(negative ? -u : u);
}

Currency Currency::fromVariant(const QVariant& v, bool* ok) {
    if (!v.isValid() || v.isNull()) {
        setOk(ok, true);
        return Currency();
    }
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar: {
            const qint64 i = v.toLongLong();
            if (i > kLargest / scale || i < -(kLargest / scale)) {
                setOk(ok, false);
                return Currency();
            }
            setOk(ok, true);
            return Currency(i * scale);
        }
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar: {
            const quint64 u = v.toULongLong();
            if (u > static_cast<quint64>(kLargest / scale)) {
                setOk(ok, false);
                return Currency();
            }
            setOk(ok, true);
            return Currency(static_cast<qint64>(u) * scale);
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            if (!std::isfinite(d)) {
                setOk(ok, false);
                return Currency();
            }
            // The shortest text that reads back as the same double is the decimal the database
            // meant: 0.1 gives "0.1", not 0.1000000000000000055511151231257827.
            return fromDecimalText(QString::number(d, 'g', QLocale::FloatingPointShortest), ok);
        }
        default:
            if (v.toString().trimmed().isEmpty()) {
                setOk(ok, true);
                return Currency();
            }
            return fromDecimalText(v.toString(), ok);
    }
}

namespace {
// An unsigned 128-bit number as two 64-bit words: just what the exact quotient needs, in plain
// C++ on every compiler.
struct UInt128 {
    quint64 high = 0;
    quint64 low = 0;

    // Shifted left by n bits (n < 128; the caller makes sure nothing falls off the top).
    UInt128 shiftedLeft(int n) const {
        if (n == 0) return *this;
        if (n >= 64) return {low << (n - 64), 0};
        return {(high << n) | (low >> (64 - n)), low << n};
    }
};

int bitCount(quint64 x) {
    int n = 0;
    while (x) {
        ++n;
        x >>= 1;
    }
    return n;
}

// pay / divisor with its remainder, bit by bit. The quotient must fit 64 bits.
quint64 divide(UInt128 numerator, quint64 divisor, quint64& remainder) {
    quint64 quotient = 0;
    quint64 r = 0;
    for (int i = 127; i >= 0; --i) {
        const quint64 bit = i >= 64 ? (numerator.high >> (i - 64)) & 1 : (numerator.low >> i) & 1;
        // r < divisor before the shift, so r * 2 + bit < 2 * divisor: the top bit tells an overflow.
        const bool overflowed = (r >> 63) != 0;
        r = (r << 1) | bit;
        quotient <<= 1;
        if (overflowed || r >= divisor) {
            r -= divisor;
            quotient |= 1;
        }
    }
    remainder = r;
    return quotient;
}
}  // namespace

Currency Currency::quotient(Currency amount, double quantity) {
    if (quantity == 0.0 || !std::isfinite(quantity)) return Currency();
    if (amount.units_ == 0) return Currency();
    const bool negative = (amount.units_ < 0) != (quantity < 0);
    // The magnitude of the amount; the smallest qint64 has one, 2^63, as an unsigned number.
    const quint64 a = amount.units_ < 0 ? quint64(0) - static_cast<quint64>(amount.units_)
                                       : static_cast<quint64>(amount.units_);

    // The quantity is exactly m * 2^us with m a whole number of at most 53 bits.
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(quantity), &exponent);
    const quint64 m = static_cast<quint64>(std::ldexp(fraction, 53));
    exponent -= 53;

    // The quotient a / (m * 2^us), exactly: pay / divisor with both whole numbers.
    UInt128 numerator{0, a};
    quint64 divisor = m;
    if (exponent < 0) {
        // a * 2^-us / m: a quotient beyond 64 bits is out of range anyway.
        if (bitCount(a) - exponent - bitCount(m) > 64) return Currency();
        numerator = numerator.shiftedLeft(-exponent);
    } else if (exponent > 0) {
        // a / (m * 2^us): a divisor beyond 64 bits is more than twice any amount, so the
        // quotient is below one half and rounds to 0.
        if (bitCount(m) + exponent > 64) return Currency();
        divisor = m << exponent;
    }
    // pay < 2^(64 + bits(m)) <= 2^117 and the quotient fits 64 bits, as checked above, or
    // pay < 2^64 when nothing was shifted.
    if (numerator.high >= divisor) return Currency();
    quint64 remainder = 0;
    quint64 q = divide(numerator, divisor, remainder);

    // To the nearest ten-thousandth, ties to the even neighbour.
    const quint64 toNext = divisor - remainder;  // remainder > toNext: above one half
    if (remainder > toNext || (remainder == toNext && (q & 1))) ++q;
    if (q > static_cast<quint64>(kLargest)) return Currency();
    const qint64 u = static_cast<qint64>(q);
    return Currency(negative ? -u : u);
}
