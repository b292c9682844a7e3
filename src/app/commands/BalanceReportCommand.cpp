#include <QSaveFile>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/Startup.h"
#include "app/commands/CommandRun.h"
#include "app/commands/Commands.h"
#include "os/Platform.h"
#include "report/BalanceReport.h"
#include "report/DeclarationReport.h"

// The balance list a notice of one declaration would carry, as a file or into a redirection.
// Needs the database, not the mail settings (nor the key that opens them).
ExitCode Commands::balanceReport(CommandRun& run) {
    const CommandLine& command = run.command();
    // The balance list is a Windows-1254 document: on a terminal it shows as broken letters
    // and may leave the terminal in a strange state. It goes to a file (--output) or into a
    // redirection, which is where it is wanted anyway; the run is refused before the database
    // is touched.
    if (command.outputFile.isEmpty() && Os::isTerminal(stdout)) {
        throw AppError(
            AppError::Kind::Settings,
            QStringLiteral("Bakiye listesi Windows-1254 kodlu bir HTML belgesidir; terminale "
                           "yazılmaz. Bir dosyaya yazmak için --output ekleyiniz (örneğin --output "
                           "bakiye-%1.html) ya da çıktıyı bir dosyaya yönlendiriniz (> "
                           "bakiye-%1.html).")
                .arg(command.dosyaId.trimmed()));
    }
    Startup& startup = run.open(CommandRun::Lines::OnStandardError);

    bool ok = false;
    const int dosyaId = command.dosyaId.trimmed().toInt(&ok);
    if (!ok) {
        throw AppError(
            AppError::Kind::Settings,
            QStringLiteral("Geçersiz DOSYAID: \"%1\" (bir tam sayı olmalı).").arg(command.dosyaId));
    }
    const QDate today = startup.clock().today();
    const DeclarationReport::Lookup found = DeclarationReport::find(startup.dm(), dosyaId, today);
    if (found.result != DeclarationReport::Lookup::Result::Found)
        throw AppError(AppError::Kind::NotFound, DeclarationReport::lookupProblem(found, dosyaId));

    BalanceReport report(startup.dm(), startup.clock());
    DeclarationReport::build(report, startup.dm(), today, found.declaration);
    const QByteArray content = report.fileContent();
    if (command.outputFile.isEmpty()) {
        CommandRun::writeDocument(content);
        return ExitCode::Ok;
    }
    QSaveFile f(command.outputFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.commit()) {
        throw AppError(AppError::Kind::File, QStringLiteral("Bakiye listesi yazılamadı: %1 (%2)")
                                                 .arg(command.outputFile, f.errorString()));
    }
    return ExitCode::Ok;
}
