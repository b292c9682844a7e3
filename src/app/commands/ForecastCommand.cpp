#include <QJsonDocument>

#include "app/CommandLine.h"
#include "app/Startup.h"
#include "app/commands/CommandRun.h"
#include "app/commands/Commands.h"
#include "rules/NoticeForecast.h"

// The deadline notices the scan will send in the next days, read from the shared database
// without the check lock and without the mail settings.
ExitCode Commands::forecast(CommandRun& run) {
    const CommandLine& command = run.command();
    int days = NoticeForecast::DefaultDays;
    if (!command.forecastDays.isEmpty()) {
        bool ok = false;
        days = command.forecastDays.trimmed().toInt(&ok);
        if (!ok || days < 1 || days > NoticeForecast::MaxDays)
            throw AppError(AppError::Kind::Settings,
                           QStringLiteral("Geçersiz gün sayısı: \"%1\" (1 ile %2 arasında bir tam "
                                          "sayı olmalı).")
                               .arg(command.forecastDays)
                               .arg(NoticeForecast::MaxDays));
    }
    Startup& startup = run.open(CommandRun::Lines::OnStandardError);
    const NoticeForecast forecast = NoticeForecast::read(startup.dm(), startup.clock(), days);
    CommandRun::writeDocument(command.json ? QJsonDocument(forecast.json()).toJson()
                                           : forecast.plainText().toUtf8());
    return ExitCode::Ok;
}
