#include "web/TestMailRunner.h"

TestMailRunner::TestMailRunner(const AppConfig&, Console&, const Clock&) {}
