#pragma once

#include <QString>

// The values that are read from the settings tab's inputs at the moment of use: server, port,
// account, password, test address and hourly cap. The window implements this with its line
// edits; the headless mode with the saved settings record.
class SettingsInput {
public:
    virtual ~SettingsInput() = default;
    virtual QString sunucuAdiText() const = 0;
    virtual QString portText() const = 0;
    virtual void setPortText(const QString& text) = 0;
    virtual QString hesapAdiText() const = 0;
    virtual QString sifreText() const = 0;
    virtual QString testAdresText() const = 0;
    virtual QString saatlikMailAdetText() const = 0;
};
