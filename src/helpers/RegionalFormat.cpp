#include "helpers/RegionalFormat.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "os/Platform.h"

RegionalFormat& RegionalFormat::instance() {
    static RegionalFormat rf;
    return rf;
}

RegionalFormat::RegionalFormat() {
    configure();
}

void RegionalFormat::configure(const QString& localeName) {
    Os::readTimeZoneOnce();
    QLocale loc = localeName.isEmpty() ? QLocale::system() : QLocale(localeName);
    if (loc.language() == QLocale::C) loc = QLocale(QLocale::Turkish, QLocale::Turkey);
    locale_ = loc;

    // A two-digit year loses the century on a form that brokers file; show four digits.
    QString df = loc.dateFormat(QLocale::ShortFormat);
    if (!df.contains(QStringLiteral("yyyy")) && df.contains(QStringLiteral("yy")))
        df.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    shortDateFormat_ = df;

    // Qt's long time format carries a time-zone name ("t") that the regional long time lacks.
    QString tf = loc.timeFormat(QLocale::LongFormat);
    tf.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    longTimeFormat_ = tf.trimmed();

    decimal_ = loc.decimalPoint();
}

QString RegionalFormat::shortDate(const QDate& d) const {
    return locale_.toString(d, shortDateFormat_);
}

QString RegionalFormat::longTime(const QTime& t) const {
    return locale_.toString(t, longTimeFormat_);
}

QString RegionalFormat::dateAndTime(const QDateTime& dt) const {
    return shortDate(dt.date()) + QLatin1Char(' ') + longTime(dt.time());
}

QString RegionalFormat::dateFieldText(const QDateTime& dt) const {
    if (!dt.isValid()) return QString();
    if (dt.time() == QTime(0, 0)) return shortDate(dt.date());
    return dateAndTime(dt);
}

namespace {
// The significant digits and the exponent of a positive value in scientific notation.
void scientificDigits(double value, int precision, char* buffer, std::size_t capacity, char* digits,
                      int& digitCount, int& exponent) {
    const auto written =
        std::to_chars(buffer, buffer + capacity, value, std::chars_format::scientific, precision);
    const char* const e = std::find(buffer, written.ptr, 'e');
    digitCount = 0;
    for (const char* p = buffer; p != e; ++p)
        if (*p != '.') digits[digitCount++] = *p;
    std::from_chars(e + 1 + (e[1] == '+'), written.ptr, exponent);
}

// A positive value rounded to fifteen significant digits, as Qt's number conversion does it:
// correctly, and an exact tie away from zero (std::to_chars rounds a tie to even).
void fifteenDigits(double value, char* digits, int& digitCount, int& exponent) {
    char buffer[48];
    char firstDigits[24];
    int firstCount = 0;
    scientificDigits(value, 20, buffer, sizeof buffer, firstDigits, firstCount, exponent);
    bool isTie = firstDigits[15] == '5' && std::all_of(firstDigits + 16, firstDigits + firstCount,
                                                        [](char c) { return c == '0'; });
    if (isTie) {
        // Only a value whose exact expansion ends right there is a tie; 770 digits hold the
        // exact expansion of any double.
        std::vector<char> longBuffer(800);
        std::vector<char> allDigits(800);
        int allCount = 0;
        int expo = 0;
        scientificDigits(value, 770, longBuffer.data(), longBuffer.size(), allDigits.data(), allCount, expo);
        isTie = std::all_of(allDigits.begin() + 16, allDigits.begin() + allCount,
                             [](char c) { return c == '0'; });
    }
    if (!isTie) {
        scientificDigits(value, 14, buffer, sizeof buffer, digits, digitCount, exponent);
        return;
    }
    std::copy(firstDigits, firstDigits + 15, digits);
    digitCount = 15;
    int i = 14;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
        ++digits[i];
    } else {
        digits[0] = '1';
        ++exponent;
    }
}
}  // namespace

QString RegionalFormat::generalNumber(double value) const {
    if (value == 0.0 || std::isnan(value)) return QStringLiteral("0");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");

    // Fifteen significant digits, rounded once; the exponent is that of the rounded value.
    // std::to_chars never follows the process locale (printf would write a comma under Turkish
    // settings) and writes into a buffer on the stack: a large balance list writes tens of
    // thousands of numbers, and the text is allocated once.
    char digits[16];
    int digitCount = 0;
    int exponent = 0;
    fifteenDigits(std::fabs(value), digits, digitCount, exponent);
    while (digitCount > 1 && digits[digitCount - 1] == '0') --digitCount;

    // Room for a sign, 15 digits, up to five leading zeros, the separator and an exponent.
    QString text(24 + decimal_.size(), Qt::Uninitialized);
    QChar* const out = text.data();
    int n = 0;
    const auto putDigit = [&](int i) { out[n++] = QLatin1Char(digits[i]); };
    const auto putSeparator = [&] {
        for (const QChar c : decimal_) out[n++] = c;
    };
    if (value < 0) out[n++] = QLatin1Char('-');
    if (exponent >= 15 || exponent < -5) {
        putDigit(0);
        if (digitCount > 1) {
            putSeparator();
            for (int i = 1; i < digitCount; ++i) putDigit(i);
        }
        out[n++] = QLatin1Char('E');
        char expo[8];
        const auto u = std::to_chars(expo, expo + sizeof expo, exponent);
        for (const char* p = expo; p != u.ptr; ++p) out[n++] = QLatin1Char(*p);
    } else if (exponent >= 0) {
        const int wholeDigits = exponent + 1;
        for (int i = 0; i < wholeDigits; ++i)
            out[n++] = QLatin1Char(i < digitCount ? digits[i] : '0');
        if (digitCount > wholeDigits) {
            putSeparator();
            for (int i = wholeDigits; i < digitCount; ++i) putDigit(i);
        }
    } else {
        out[n++] = QLatin1Char('0');
        putSeparator();
        for (int i = 0; i < -exponent - 1; ++i) out[n++] = QLatin1Char('0');
        for (int i = 0; i < digitCount; ++i) putDigit(i);
    }
    text.truncate(n);
    return text;
}
