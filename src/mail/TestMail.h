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

    // What the last send came to, in Turkish, as its console line says it (the refused
    // addresses after it); for NoAddress a sentence of its own, as no line is written then.
    const QString& outcomeText() const { return outcomeText_; }

private:
    Console& console_;
    SettingsInput& input_;
    MailTransport& transport_;
    const Clock& clock_;
    QString outcomeText_;
};
