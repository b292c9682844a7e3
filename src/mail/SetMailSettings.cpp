#include "mail/SetMailSettings.h"

#include "data/SettingsTable.h"
#include "helpers/SecretScrubber.h"

SmtpSettings SetMailSettings(SettingsInput& input) {
    SmtpSettings s;
    s.host = input.sunucuAdiText();
    const Settings::GirdiSayisi port = Settings::girdiSayisi(input.portText(), Settings::EPostaSunucuPort);
    s.port = port.deger;
    if (port.varsayilanAlindi) input.setPortText(QString::number(port.deger));
    s.username = input.hesapAdiText();
    s.password = input.sifreText();
    // From now on a reply that quotes it is scrubbed wherever it is shown or stored.
    SecretScrubber::remember(s.password);
    return s;
}
