#pragma once

#include <QList>
#include <QString>

#include "data/OAuthSettings.h"
#include "data/SettingsRecord.h"

// The settings tab's inputs as a save takes them into the settings record: the same checks for
// the window's save button and the web console's save. A number that does not read takes the
// setting's default, and the correction is reported so the input can show it.
class SettingsForm {
public:
    // The inputs as typed.
    struct Inputs {
        QString server;
        QString port;
        QString account;
        QString password;
        QString testAddress;
        bool mailEnabled = false;
        QString hourlyCap;
        QString intervalMinutes;
        OAuthSettings oauth;  // its refresh token is never an input: the stored one stays
    };

    enum class Field { Port, HourlyCap, IntervalMinutes };
    struct Correction {
        Field field;
        int value;  // the default taken
    };

    // What an empty password or client secret means: the window shows the stored one in its
    // input, so an empty input clears it; the web console never sends it to the browser, so
    // an empty field keeps it.
    enum class EmptySecret { Clears, Keeps };

    struct Outcome {
        SettingsRecord record;
        QList<Correction> corrections;
    };

    // The record `stored` with the inputs taken into it.
    static Outcome apply(const SettingsRecord& stored, const Inputs& inputs,
                         EmptySecret emptySecret);
};
