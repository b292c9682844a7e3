#include "data/SettingsTable.h"

#include <QRegularExpression>
#include <limits>

#include "data/SqlValue.h"

namespace Settings {

std::optional<int> tamSayiOku(const QString& metin) {
    // Anchored with \z: "$" would also accept a line break after the digits.
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?[0-9]+\\z"));
    if (!re.match(metin).hasMatch()) return std::nullopt;
    bool ok = false;
    const qlonglong v = metin.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

GirdiSayisi girdiSayisi(const QString& metin, const Sayi& ayar) {
    if (const std::optional<int> sayi = tamSayiOku(metin)) return {*sayi, false};
    return {ayar.varsayilan, true};
}

int saklananSayi(const QVariant& deger, const Sayi& ayar) {
    return tamSayiOku(SqlValue::text(deger)).value_or(ayar.varsayilan);
}

}  // namespace Settings
