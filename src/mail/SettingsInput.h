#pragma once

#include <QString>

#include "data/OAuthSettings.h"

// The values that are read from the settings tab's inputs at the moment of use: server, port,
// account, password, test address and hourly cap. The window implements this with its line
// edits; the headless mode with the saved settings record.
class SettingsInput {
public:
    virtual ~SettingsInput() = default;
    virtual QString hostText() const = 0;
    virtual QString portText() const = 0;
    virtual void setPortText(const QString& text) = 0;
    virtual QString accountText() const = 0;
    virtual QString passwordText() const = 0;
    virtual QString testAddressText() const = 0;
    virtual QString hourlyCapText() const = 0;
    // The login method and the OAuth2 client as the inputs hold them (the refresh token is the
    // saved one: no input edits it).
    virtual OAuthSettings oauthSettings() const { return {}; }
};
