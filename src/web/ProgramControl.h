#pragma once

#include <QString>

#include "data/SettingsRecord.h"

// What a browser may make the program that serves it do, carried out on the program's own
// thread (where its check cycle and window live). Every call returns at once: the web's
// thread never waits for a check. The program's side (app/) implements it.
class ProgramControl {
public:
    virtual ~ProgramControl() = default;

    // The on/off switch of this program's countdown, as the window's switch.
    virtual void setSwitchedOn(bool switchedOn) = 0;
    // "Şimdi kontrol et": false when a check is running already.
    virtual bool checkNow() = 0;
    // The settings row has been saved (by the web's own connection) with record: the program
    // takes it as its record, as a save from its settings tab would (the window's inputs show
    // it, a changed interval restarts the countdown with its green line).
    virtual void settingsSaved(const SettingsRecord& record) = 0;
};
