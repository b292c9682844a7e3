#pragma once

#include "mail/OutgoingMail.h"
#include "mail/SettingsInput.h"

// Reads server, port, account and password from the settings inputs at the moment of use.
// A port text that is not a whole number gives 587, and the input then shows "587".
SmtpSettings SetMailSettings(SettingsInput& input);

// The whole-number rule of the settings inputs: optional leading blanks and sign, decimal
// digits, nothing else, within the 32-bit signed range.
bool tamSayiOku(const QString& text, int& value);
