#include "app/commands/CommandRun.h"

#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/FirstStart.h"
#include "app/Startup.h"
#include "app/SystemdNotifier.h"
#include "console/Console.h"
#include "helpers/ErrorText.h"
#include "helpers/SecretScrubber.h"
#include "os/Platform.h"

namespace {

void writeBytes(FILE* target, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, bytes.size(), target);
    std::fflush(target);
}

void writeLine(FILE* target, const QString& text) {
    writeBytes(target, (SecretScrubber::scrub(text) + QLatin1Char('\n')).toUtf8());
}

// One console line is one line of output: a service's output is read line by line (the
// journal stamps each one), so a message that carries line breaks of its own, such as a
// database error with the statement quoted under it, is folded into a single line.
QString oneLine(const QString& text) {
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    QString s = text;
    return s.replace(lineBreaks, QStringLiteral(" "));
}

// Console lines go to `target` in the console's own format; colour only on a terminal.
void connectConsole(Console& console, FILE* target) {
    const bool terminal = Os::isColourTerminal(target);
    // Straight into the journal: the journal stamps the time itself, so the console's own
    // stamp goes, and the line's colour becomes its priority (journalctl -p err finds the red
    // lines).
    const bool journal = SystemdNotifier::goesToJournal(target);
    QObject::connect(&console, &Console::lineAppended,
                     [target, terminal, journal](const QString& line, Renk colour) {
                         QString text = oneLine(line);
                         if (journal) {
                             using O = SystemdNotifier::Priority;
                             const O priority = colour == Renk::Red ? O::Error
                                                : colour == Renk::Blue || colour == Renk::Green
                                                    ? O::Warning
                                                    : O::Info;
                             const qsizetype stamp = text.indexOf(QStringLiteral("> "));
                             if (stamp >= 0) text.remove(0, stamp + 2);
                             writeLine(target, QStringLiteral("<%1>").arg(int(priority)) + text);
                             return;
                         }
                         const char* code = "";
                         if (terminal && colour == Renk::Red)
                             code = "\033[31m";
                         else if (terminal && colour == Renk::Blue)
                             code = "\033[34m";
                         else if (terminal && colour == Renk::Green)
                             code = "\033[32m";
                         if (*code)
                             text = QString::fromLatin1(code) + text + QStringLiteral("\033[0m");
                         writeLine(target, text);
                     });
    QObject::connect(&console, &Console::errorBoxChanged,
                     [](const QString& error) { CommandRun::writeError(error); });
}

}  // namespace

CommandRun::CommandRun(const CommandLine& command, DemoPreparer prepareDemo)
    : command_(command), prepareDemo_(std::move(prepareDemo)) {}

CommandRun::~CommandRun() = default;

Startup& CommandRun::open(Lines lines) {
    if (startup_) return *startup_;
    QString settingsFile = command_.settingsFile();
    if (command_.action == CommandLine::Action::Demo)
        settingsFile = prepareDemo_(command_.demoDir);
    else if (!QFileInfo::exists(settingsFile))
        // Which file was looked for, where the example is and how to make the file.
        throw FirstStart::missingSettingsError(settingsFile);
    startup_ = std::make_unique<Startup>(settingsFile);

    Console& console = startup_->console();
    connectConsole(console, lines == Lines::OnStandardError ? stderr : stdout);
    // A settings key the program does not know (a typing error) is named with the nearest
    // known one; the run goes on with the file.
    for (const QString& warning : startup_->settingsWarnings())
        console.KonsolaYaz(warning, Renk::Red);
    if (!startup_->upgradeError().isEmpty())
        console.KonsolaYaz(errorLine(QStringLiteral("Veritabanı yükseltmesi tamamlanamadı: ")) +
                               startup_->upgradeError(),
                           Renk::Red);
    return *startup_;
}

Startup& CommandRun::openWithMailSettings() {
    Startup& startup = open();
    startup.loadSettings();
    return startup;
}

ExitCode CommandRun::outcomeOf(const std::function<ExitCode(CommandRun&)>& handler) {
    try {
        return handler(*this);
    } catch (const AppError& e) {
        writeError(e.consoleLine());
        return e.exitCode();
    } catch (const std::exception& e) {
        // No kind: the work could not be done.
        writeError(errorLine(errorText(e)));
        return ExitCode::WorkFailed;
    }
}

void CommandRun::writeOut(const QString& text) {
    writeLine(stdout, text);
}

void CommandRun::writeError(const QString& text) {
    writeLine(stderr, text);
}

void CommandRun::writeDocument(const QByteArray& bytes) {
    writeBytes(stdout, bytes);
}
