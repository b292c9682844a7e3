#pragma once

#include "data/AppConfig.h"

class Clock;
class Console;

// Sends the test mail from the web console on a thread of its own.
class TestMailRunner {
public:
    TestMailRunner(const AppConfig& config, Console& console, const Clock& clock);
};
