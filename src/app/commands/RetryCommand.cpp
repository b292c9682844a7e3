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
        const int n = attempts.releaseAll();
        CommandRun::writeOut(QStringLiteral("%1 kuyruk satırının deneme kaydı silindi; bu "
                                            "satırlar bir sonraki kontrolde yeniden gönderilecek.")
                                 .arg(n));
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
    // The record of a row that is gone goes all the same; the row's absence is the error.
    const bool queued = attempts.isQueued(id);
    const int cleared = attempts.release(id);
    if (!queued) {
        throw AppError(
            AppError::Kind::NotFound,
            QStringLiteral("%1 numaralı kuyruk satırı EPOSTAQUE tablosunda yok.").arg(id));
    }
    if (cleared == 0)
        CommandRun::writeOut(QStringLiteral("%1 numaralı kuyruk satırının deneme kaydı yok; satır "
                                            "zaten her kontrolde gönderilmeye çalışılıyor.")
                                 .arg(id));
    else
        CommandRun::writeOut(QStringLiteral("%1 numaralı kuyruk satırının deneme kaydı ve "
                                            "bekletmesi kaldırıldı; satır bir sonraki kontrolde "
                                            "gönderilecek.")
                                 .arg(id));
    return ExitCode::Ok;
}
