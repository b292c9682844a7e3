#include "helpers/RegionalFormat.h"

#include <QRegularExpression>
#include <cmath>

RegionalFormat& RegionalFormat::instance() {
    static RegionalFormat rf;
    return rf;
}

RegionalFormat::RegionalFormat() {
    configure();
}

void RegionalFormat::configure(const QString& localeName) {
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

QString RegionalFormat::kisaTarih(const QDate& d) const {
    return locale_.toString(d, shortDateFormat_);
}

QString RegionalFormat::uzunSaat(const QTime& t) const {
    return locale_.toString(t, longTimeFormat_);
}

QString RegionalFormat::tarihSaat(const QDateTime& dt) const {
    return kisaTarih(dt.date()) + QLatin1Char(' ') + uzunSaat(dt.time());
}

QString RegionalFormat::tarihAlanMetni(const QDateTime& dt) const {
    if (!dt.isValid()) return QString();
    if (dt.time() == QTime(0, 0)) return kisaTarih(dt.date());
    return tarihSaat(dt);
}

QString RegionalFormat::genelSayi(double value) const {
    if (value == 0.0 || std::isnan(value)) return QStringLiteral("0");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");

    // Fifteen significant digits, rounded once; the exponent is that of the rounded value.
    // QString::number always writes a point and no grouping (the C library's printf would follow
    // the process locale and write a comma under Turkish settings).
    const QString s = QString::number(std::fabs(value), 'e', 14);
    const int ePos = s.indexOf(QLatin1Char('e'));
    QString digits = s.left(ePos);
    digits.remove(QLatin1Char('.'));
    const int exponent = s.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) digits.chop(1);

    QString out;
    if (value < 0) out += QLatin1Char('-');
    if (exponent >= 15 || exponent < -5) {
        out += digits.at(0);
        if (digits.size() > 1) out += decimal_ + digits.mid(1);
        out += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent >= 0) {
        const int intLen = exponent + 1;
        if (digits.size() <= intLen) {
            out += digits + QString(intLen - digits.size(), QLatin1Char('0'));
        } else {
            out += digits.left(intLen) + decimal_ + digits.mid(intLen);
        }
    } else {
        out += QLatin1Char('0') + decimal_ + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return out;
}
