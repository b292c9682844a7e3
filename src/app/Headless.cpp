#include "app/Headless.h"

#include <algorithm>
#include <iterator>

#include "app/CommandLine.h"
#include "app/commands/CommandRun.h"
#include "app/commands/Commands.h"

namespace {

struct Verb {
    CommandLine::Is is;
    Commands::Handler handler;
};

// Which handler runs what the command line asks for (app/commands, one file each). The tray
// program (Is::Pencere) never comes here: main opens the window for it.
constexpr Verb verbs[] = {
    {CommandLine::Is::Yardim, &Commands::help},
    {CommandLine::Is::Version, &Commands::version},
    {CommandLine::Is::BakiyeRaporu, &Commands::balanceReport},
    {CommandLine::Is::KuyrukDurumu, &Commands::queueStatus},
    {CommandLine::Is::YenidenDene, &Commands::retry},
    {CommandLine::Is::TestPostasi, &Commands::testMail},
    {CommandLine::Is::TekKontrol, &Commands::once},
    {CommandLine::Is::Demo, &Commands::demo},
    {CommandLine::Is::Servis, &Commands::service},
};

Commands::Handler handlerFor(CommandLine::Is is) {
    const auto verb = std::find_if(std::begin(verbs), std::end(verbs),
                                   [is](const Verb& v) { return v.is == is; });
    return verb != std::end(verbs) ? verb->handler : &Commands::service;
}

}  // namespace

namespace Headless {

int run(const CommandLine& komut, const DemoHazirlayici& demoHazirla) {
    CommandRun run(komut, demoHazirla);
    return exitStatus(run.outcomeOf(handlerFor(komut.is)));
}

}  // namespace Headless
