/*
 * Turns QVariant database values into the report's display text and numbers. Null or invalid
 * values give empty text or 0, text is parsed in the C locale, and numbers and dates go through
 * RegionalFormat. html and firstCharacters work on text already formed.
 */
#include "report/ValueText.h"

#include "data/SqlValue.h"
#include "helpers/RegionalFormat.h"

namespace ValueText {

namespace {
// These are the QMetaType ids that fieldText formats as numbers; any other type, decimal text
// included, falls back to its plain text there.
bool isNumberType(int typeId) {
    switch (typeId) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}
}  // namespace

double number(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return 0.0;
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // A padded " 12.5 " reads as 12.5; "abc" fails and gives 0.
        const double d = v.toString().trimmed().toDouble(&ok);  // C locale: the database's text
        return ok ? d : 0.0;
    }
    return SqlValue::real(v);
}

QString numberFieldText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QString();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        // A text that is no number is shown as it stands rather than as a made-up 0.
        return ok ? RegionalFormat::instance().generalNumber(d) : v.toString();
    }
    return RegionalFormat::instance().generalNumber(SqlValue::real(v));
}

QString dateFieldText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QString();
    const QDateTime dt = SqlValue::dateTime(v);
    // A value SqlValue cannot read as a date-time is shown as its raw text, not as an empty field.
    if (!dt.isValid()) return v.toString();
    return RegionalFormat::instance().dateFieldText(dt);
}

QString fieldText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QString();
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
        return dateFieldText(v);
    if (isNumberType(v.typeId())) return numberFieldText(v);
    return v.toString();
}

QString html(const QString& text) {
    // A text with none of the three characters is returned as it is, with no new string built;
    // quotes are left alone either way.
    if (!text.contains(QLatin1Char('&')) && !text.contains(QLatin1Char('<')) &&
        !text.contains(QLatin1Char('>')))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

QString firstCharacters(const QString& text, int n) {
    qsizetype i = 0;
    int count = 0;
    // Counts code points: "a😀b" with n = 2 stops at i = 3 and gives "a😀". A high surrogate without
    // its low half counts alone, and an n of 0 or less gives the empty text.
    while (i < text.size() && count < n) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            i += 2;
        else
            i += 1;
        ++count;
    }
    return text.left(i);
}

}  // namespace ValueText
