#include "mail/SetMailSettings.h"

#include "data/SettingsTable.h"
#include "helpers/SecretScrubber.h"

SmtpSettings SetMailSettings(SettingsInput& input) {
    SmtpSettings s;
    s.host = input.hostText();
    const Settings::InputNumber port = Settings::inputNumber(input.portText(), Settings::EPostaSunucuPort);
    s.port = port.value;
    if (port.tookDefault) input.setPortText(QString::number(port.value));
    s.username = input.accountText();
    s.password = input.passwordText();
    // From now on a reply that quotes it is scrubbed wherever it is shown or stored.
    SecretScrubber::remember(s.password);
    s.oauth = input.oauthSettings();
    SecretScrubber::remember(s.oauth.clientSecret);
    SecretScrubber::remember(s.oauth.refreshToken);
    return s;
}
