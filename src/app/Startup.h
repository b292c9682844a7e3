#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "console/Console.h"
#include "data/AppConfig.h"
#include "helpers/Clock.h"

class MailTransport;
class RefreshTokenStore;
class SecretBox;
class SettingsStore;
class TDM1;

// What the window and the service both set up before their own work, in this order: the
// settings file and the regional formats, the clock and the console, the data module
// (connection and schema upgrade), the password box, the settings store and the mail transport.
// Each of them says a failure its own way (a box, a line on standard error) and ends with the
// failure's exit code.
//
// Torn down in the reverse order: whatever was built on the data module (the window) must be
// gone before this object goes, so the connection is closed last.
class Startup {
public:
    // Throws AppError: Settings when the settings file is wrong, DatabaseUnreachable when the
    // database cannot be reached. A failed upgrade does not stop the start (upgradeError).
    explicit Startup(const QString& settingsFile);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    const AppConfig& config() const { return config_; }
    const Clock& clock() const { return clock_; }
    Console& console() { return *console_; }
    TDM1& dm() { return *dm_; }
    SettingsStore& settingsStore() { return *settingsStore_; }
    MailTransport& transport() { return *transport_; }
    // Where the OAuth2 refresh token is kept: the settings row, through connections of its own.
    std::shared_ptr<RefreshTokenStore> refreshTokenStore() const;
    // The settings file's warnings (unknown keys), each a whole line.
    QStringList settingsWarnings() const { return config_.warnings; }
    // Why the schema upgrade did not finish; empty when it did.
    QString upgradeError() const { return upgradeError_; }

    // Loads the settings row: with `loader` when given (the window fills its tab as well),
    // otherwise through the settings store. Throws AppError(SettingsRow) with the reason.
    void loadSettings(const std::function<void()>& loader = {});

private:
    AppConfig config_;
    SystemClock clock_;
    std::unique_ptr<Console> console_;
    std::unique_ptr<TDM1> dm_;
    QString upgradeError_;
    std::unique_ptr<SecretBox> secrets_;
    std::unique_ptr<SettingsStore> settingsStore_;
    std::unique_ptr<MailTransport> transport_;
};
