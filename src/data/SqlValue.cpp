/*
 * Converts driver values to the program's types. Each reader first gives its empty result for a
 * null or invalid value, then uses the value's own type, then reads its text.
 */
#include "data/SqlValue.h"

#include <QDate>
#include <QTime>

namespace SqlValue {

QString text(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return QString();
    return v.toString();
}

QByteArray bytes(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return QByteArray();
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return v.toString().toUtf8();
}

qint64 integer(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return 0;
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    if (ok) return i;
    // A value that does not read as an integer, such as the text "12.7", is read as a double and
    // cut toward zero, giving 12.
    const double d = v.toString().toDouble(&ok);
    return ok ? static_cast<qint64>(d) : 0;
}

double real(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return 0.0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

bool boolean(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return false;
    // A text value is true only for "1", "true" or "t" after trimming and lowering: " T " is true,
    // and "yes" is false.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t");
    }
    return v.toBool();
}

QDateTime dateTime(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return QDateTime();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    QString s = v.toString().trimmed();
    if (s.isEmpty()) return QDateTime();
    // After the "T" is replaced and the part after the first dot is set aside, the text is tried
    // with seconds, then with minutes, then as a date alone from its first ten characters.
    s.replace(QLatin1Char('T'), QLatin1Char(' '));
    const int dot = s.indexOf(QLatin1Char('.'));
    QString frac;
    if (dot > 0) {
        frac = s.mid(dot + 1);
        s.truncate(dot);
    }
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    if (dt.isValid() && !frac.isEmpty()) {
        // The fraction is padded and cut to three digits: ".5" gives 500 ms, and ".1234567" gives
        // 123 ms.
        const int ms = (frac + QStringLiteral("000")).left(3).toInt();
        dt = dt.addMSecs(ms);
    }
    return dt;
}

}  // namespace SqlValue
