#pragma once

struct CommandLine;

// Every way of running without a window: the service loop, one check, the demo, the balance
// report, the test mail. Returns the process exit code.
namespace Headless {
int calistir(const CommandLine& komut);
}
