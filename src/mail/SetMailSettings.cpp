#include "mail/SetMailSettings.h"

#include "data/SettingsTable.h"

SmtpSettings SetMailSettings(SettingsInput& input) {
    SmtpSettings s;
    s.host = input.sunucuAdiText();
    const Ayar::GirdiSayisi port = Ayar::girdiSayisi(input.portText(), Ayar::EPostaSunucuPort);
    s.port = port.deger;
    if (port.varsayilanAlindi) input.setPortText(QString::number(port.deger));
    s.username = input.hesapAdiText();
    s.password = input.sifreText();
    return s;
}
