#pragma once

#include <QString>
#include <functional>

struct CommandLine;

// Every way of running without a window: the service loop, one check, the demo, the balance
// report, the queue's status and release, the test mail, help and version. Returns the process
// exit code.
namespace Headless {

// Makes the demo folder ready and gives its settings file; throws AppError. The program passes
// the demo library's, so that neither the core nor the shell carries the demo data.
using DemoPreparer = std::function<QString(const QString& folder)>;

int run(const CommandLine& command, const DemoPreparer& prepareDemo);

}  // namespace Headless
