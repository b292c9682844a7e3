#pragma once

#include <functional>
#include <memory>

#include "app/ProgramFeed.h"
#include "web/ProgramState.h"

struct AppConfig;
class CheckCycle;
class Clock;
class Console;
class SettingsStore;
class WebConsole;

// The web console of a running program (the service or the tray program), when the settings
// file asks for one: the state the pages read, kept up to date from the console and the
// cycle, the browser's actions carried to the program's thread, and the server itself.
// Destroyed before the cycle and the console it was made with: the server stops first.
class WebSide {
public:
    // None when the settings file names no [web] listen address. Throws AppError (Settings)
    // with the reason when the server cannot listen; the program does not start then.
    // program is "hizmet" or "tepsi"; switchTo turns the program's switch, adopt takes a
    // settings record saved from a browser.
    static std::unique_ptr<WebSide> start(const AppConfig& config, const QString& program,
                                          Console& console, CheckCycle& cycle, const Clock& clock,
                                          std::function<void(bool)> switchTo,
                                          std::function<void(const SettingsRecord&)> adopt);
    ~WebSide();

    // What the checks tell (mails logged and failed, how each ended); set on the check's parts.
    CheckObserver& observer() { return feed_; }
    ProgramState& state() { return state_; }

private:
    WebSide(const QString& program, Console& console, CheckCycle& cycle, const Clock& clock,
            std::function<void(bool)> switchTo, std::function<void(const SettingsRecord&)> adopt);

    ProgramState state_;
    ProgramFeed feed_;
    CycleControl control_;
    std::unique_ptr<WebConsole> server_;
};

// A settings record saved elsewhere (a browser) becomes the program's: the store adopts it, and
// a changed interval starts the countdown again with the green line, paused still when the
// switch is off. Returns whether the interval changed.
bool adoptSavedSettings(SettingsStore& store, CheckCycle& cycle, Console& console,
                        const SettingsRecord& record);
