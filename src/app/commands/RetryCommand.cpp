#include "app/CommandLine.h"
#include "app/Startup.h"
#include "app/commands/CommandRun.h"
#include "app/commands/Commands.h"
#include "rules/QueueAttempts.h"

// Releases one queued mail (or all) for the next check: its attempts and held mark go. Needs
// the queue's own records only, not the mail settings.
ExitCode Commands::retry(CommandRun& run) {
    Startup& startup = run.open();
    const QString target = run.command().retryTarget;
    const QueueAttempts attempts(startup.dm());
    if (target.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        CommandRun::writeOut(attempts.releaseEveryRow().message);
        return ExitCode::Ok;
    }
    bool ok = false;
    const qint64 id = target.toLongLong(&ok);
    if (!ok) {
        throw AppError(AppError::Kind::Settings,
                       QStringLiteral("Geçersiz kuyruk satırı: \"%1\" (bir EPOSTAQUEID ya da "
                                      "all olmalı).")
                           .arg(target));
    }
    const QueueAttempts::Release released = attempts.releaseRow(id);
    if (!released.queued) throw AppError(AppError::Kind::NotFound, released.message);
    CommandRun::writeOut(released.message);
    return ExitCode::Ok;
}
