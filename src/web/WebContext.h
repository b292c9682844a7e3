#pragma once

#include <memory>

#include "data/AppConfig.h"
#include "web/QueueStatusCache.h"

class Clock;
class Console;
class ProgramControl;
class ProgramState;
class SettingsStore;
class TDM1;
class TestMailRunner;

// What a handler works with, all of it usable on the web's thread: the web's own database
// connection and settings store over it (the shared data: queue, log, plan, settings row), the
// serving program's state and controls, the console every browser change is written to
// (KonsolaYaz may be called from any thread), and the clock.
struct WebContext {
    const AppConfig& config;
    TDM1& dm;
    SettingsStore& settings;
    ProgramState& state;
    ProgramControl& control;
    Console& console;
    const Clock& clock;
    // Sends the test mail on a thread of its own: a silent mail server holds up that thread,
    // never the pages.
    TestMailRunner& testMail;
    // The queue's status shared by the status page's and /metrics' requests of one second.
    std::shared_ptr<QueueStatusCache> queueStatus = std::make_shared<QueueStatusCache>();
};
