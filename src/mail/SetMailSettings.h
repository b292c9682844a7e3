#pragma once

#include "mail/OutgoingMail.h"
#include "mail/SettingsInput.h"

// Reads server, port, account and password from the settings inputs at the moment of use.
// A port text that is not a whole number gives the default port, which the input then shows.
SmtpSettings SetMailSettings(SettingsInput& input);
