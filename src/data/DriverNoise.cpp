/*
 * Installs one process-wide message handler the first time a guard is built. Each thread counts
 * its live guards, so guards can nest. While the count is above zero, the driver's
 * statement-release warnings on that thread are dropped, and every other message passes on to the
 * handler that was there before.
 */
#include "data/DriverNoise.h"

#include <QString>
#include <QtGlobal>
#include <cstring>
#include <mutex>

namespace {

// Per-thread count, so a guard on one thread never silences another thread's messages.
thread_local int guardDepth = 0;
QtMessageHandler previousHandler = nullptr;

void filteringHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (guardDepth > 0 && type == QtWarningMsg &&
        DriverNoiseGuard::isNoise(message.toUtf8().constData()))
        return;
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

bool DriverNoiseGuard::isNoise(const char* message) {
    // What the drivers say when a statement cannot be released on a connection that is gone.
    static const char* const prefixes[] = {"Unable to free statement"};
    for (const char* prefix : prefixes)
        if (std::strncmp(message, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

DriverNoiseGuard::DriverNoiseGuard() {
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = qInstallMessageHandler(filteringHandler); });
    ++guardDepth;
}

DriverNoiseGuard::~DriverNoiseGuard() {
    --guardDepth;
}
