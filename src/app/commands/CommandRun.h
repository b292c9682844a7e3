#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "helpers/AppError.h"

struct CommandLine;
class Startup;

// What one command without a window works with: its command line, the program's output, and the
// start-up (settings file, console, database; the mail settings on request), opened when the
// command first asks for it, so a command that is refused before needs none of it.
//
// Every opening step throws AppError; the dispatcher writes its line and ends with the kind's
// exit code.
class CommandRun {
public:
    // Makes the demo folder ready and gives its settings file; throws AppError.
    using DemoPreparer = std::function<QString(const QString& folder)>;

    // Where the console's lines go: standard output, or standard error where standard output
    // carries a document (the balance list, the queue's status) that nothing else may enter.
    enum class Lines { OnStandardOutput, OnStandardError };

    CommandRun(const CommandLine& command, DemoPreparer prepareDemo);
    ~CommandRun();
    CommandRun(const CommandRun&) = delete;
    CommandRun& operator=(const CommandRun&) = delete;

    const CommandLine& command() const { return command_; }

    // The settings file (the demo's with --demo), the regional formats, the console on the
    // program's output and the database; the settings file's warnings and a failed upgrade are
    // on the console when it returns. Opened once.
    Startup& open(Lines lines = Lines::OnStandardOutput);
    // The same, and the settings row loaded: what every command that sends needs.
    Startup& openWithMailSettings();

    // Runs a handler: its outcome, or the outcome of the error that ended it, whose line goes to
    // standard error.
    ExitCode outcomeOf(const std::function<ExitCode(CommandRun&)>& handler);

    // One line on standard output or standard error, with every secret taken out.
    static void writeOut(const QString& text);
    static void writeError(const QString& text);
    // Bytes as they are (a document) on standard output.
    static void writeDocument(const QByteArray& bytes);

private:
    const CommandLine& command_;
    DemoPreparer prepareDemo_;
    std::unique_ptr<Startup> startup_;
};
