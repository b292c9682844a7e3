#include "mail/SetMailSettings.h"

#include <QRegularExpression>
#include <limits>

bool tamSayiOku(const QString& text, int& value) {
    // Anchored with \z: "$" would also accept a line break after the digits.
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?[0-9]+\\z"));
    if (!re.match(text).hasMatch()) return false;
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(v);
    return true;
}

SmtpSettings SetMailSettings(SettingsInput& input) {
    SmtpSettings s;
    s.host = input.sunucuAdiText();
    int port = 0;
    if (tamSayiOku(input.portText(), port)) {
        s.port = port;
    } else {
        s.port = 587;
        input.setPortText(QStringLiteral("587"));
    }
    s.username = input.hesapAdiText();
    s.password = input.sifreText();
    return s;
}
