/*
 * Runs one command-line action without a window. It looks the action up in a fixed table of
 * handlers and runs that handler through a CommandRun built from the command and the demo
 * preparer. The handler's outcome becomes the process exit code.
 */
#include "app/Headless.h"

#include <algorithm>
#include <iterator>

#include "app/CommandLine.h"
#include "app/commands/CommandRun.h"
#include "app/commands/Commands.h"

namespace {

// Pairs an action with the handler that serves it.
struct Verb {
    CommandLine::Action action;
    Commands::Handler handler;
};

// Which handler runs what the command line asks for (app/commands, one file each). The tray
// program (Action::Window) never comes here: main opens the window for it.
constexpr Verb verbs[] = {
    {CommandLine::Action::Help, &Commands::help},
    {CommandLine::Action::Version, &Commands::version},
    {CommandLine::Action::BalanceReport, &Commands::balanceReport},
    {CommandLine::Action::QueueStatus, &Commands::queueStatus},
    {CommandLine::Action::Retry, &Commands::retry},
    {CommandLine::Action::TestMail, &Commands::testMail},
    {CommandLine::Action::Once, &Commands::once},
    {CommandLine::Action::Demo, &Commands::demo},
    {CommandLine::Action::Service, &Commands::service},
    {CommandLine::Action::OAuthLogin, &Commands::oauthLogin},
    {CommandLine::Action::WebUser, &Commands::webUser},
    {CommandLine::Action::Forecast, &Commands::forecast},
};

Commands::Handler handlerFor(CommandLine::Action action) {
    const auto verb = std::find_if(std::begin(verbs), std::end(verbs),
                                   [action](const Verb& v) { return v.action == action; });
    // An action missing from the table, Window among them, falls back to the service handler.
    return verb != std::end(verbs) ? verb->handler : &Commands::service;
}

}  // namespace

namespace Headless {

int run(const CommandLine& command, const DemoPreparer& prepareDemo) {
    // outcomeOf runs the chosen handler with this run, and exitStatus turns what it returns into
    // the exit code.
    CommandRun run(command, prepareDemo);
    return exitStatus(run.outcomeOf(handlerFor(command.action)));
}

}  // namespace Headless
