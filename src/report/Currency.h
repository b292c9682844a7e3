#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

// Money as the customs program keeps it: a signed 64-bit count of ten-thousandths. Sums and
// differences are exact, so a balance of invoice amounts never drifts the way doubles do.
class Currency {
public:
    static constexpr qint64 scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromUnits(qint64 tenThousandths) { return Currency(tenThousandths); }

    // A database value: decimal text (high-precision numeric, money), an integer or a double.
    // A double is read through its shortest round-trip text, so 0.1 stays 0.1000 and not the
    // binary neighbour. Digits beyond the fourth decimal are rounded half to even. A null or
    // empty value is 0. A value outside the range, or one that is no number, sets *ok to false
    // and gives 0.
    static Currency fromVariant(const QVariant& v, bool* ok = nullptr);
    // Decimal text with an optional sign, fraction and exponent ("12.50", "-3", "1.5e-07").
    static Currency fromDecimalText(const QString& text, bool* ok = nullptr);

    // amount / quantity, brought to the nearest ten-thousandth with ties to the even neighbour.
    // A zero, missing or non-finite quantity, or a quotient outside the range, gives 0.
    static Currency quotient(Currency amount, double quantity);

    qint64 units() const { return units_; }
    double toDouble() const { return static_cast<double>(units_) / scale; }
    bool isPositive() const { return units_ > 0; }

    Currency operator+(Currency o) const { return Currency(units_ + o.units_); }
    Currency operator-(Currency o) const { return Currency(units_ - o.units_); }
    Currency& operator+=(Currency o) {
        units_ += o.units_;
        return *this;
    }
    bool operator==(const Currency&) const = default;

private:
    constexpr explicit Currency(qint64 u) : units_(u) {}
    qint64 units_ = 0;
};
