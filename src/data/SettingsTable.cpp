/*
 * Reads the whole numbers of the settings. readInt checks the text's form and its range.
 * inputNumber and storedNumber fall back on the setting's default whenever readInt gives none.
 */
#include "data/SettingsTable.h"

#include <QRegularExpression>
#include <limits>

#include "data/SqlValue.h"

namespace Settings {

std::optional<int> readInt(const QString& text) {
    // Anchored with \z: "$" would also accept a line break after the digits.
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?[0-9]+\\z"));
    if (!re.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    // The text is read as 64-bit so that "3000000000" fails the range test below instead of being
    // cut down to an int.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

InputNumber inputNumber(const QString& text, const Number& setting) {
    if (const std::optional<int> number = readInt(text)) return {*number, false};
    return {setting.defaultValue, true};
}

int storedNumber(const QVariant& value, const Number& setting) {
    return readInt(SqlValue::text(value)).value_or(setting.defaultValue);
}

}  // namespace Settings
