#pragma once

#include <QString>

#include "mail/OutgoingMail.h"

class Console;
class Clock;
class MailTransport;
class SettingsInput;

// The operator's test mail: a fixed message to the test address as it stands in the inputs.
class TestMail {
public:
    enum class Outcome { NoAddress, Sent, Error };

    TestMail(Console& console, SettingsInput& input, MailTransport& transport, const Clock& clock);

    // Sends the test mail and writes the console line. The window shows its box on Sent.
    Outcome send();

    // The message as it is sent (From, subject and the seven body lines).
    OutgoingMail message() const;

private:
    Console& console_;
    SettingsInput& input_;
    MailTransport& transport_;
    const Clock& clock_;
};
