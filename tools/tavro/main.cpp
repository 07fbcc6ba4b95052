// tavro: a command-line tool for integrating and servicing a Tavro pad.

#include <cstdio>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "commands/commands.h"

using namespace tavro_tool;

namespace {

// Prints the message and the general help to stderr and returns the exit code, so that main can
// return the call directly.
int Usage(const std::string& message) {
    std::fprintf(stderr, "tavro: %s\n%s", message.c_str(), OverviewHelp().c_str());
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        return Usage("no command given");
    }
    // The general help is recognised only as the first argument; after a command's name, help is
    // that command's own matter.
    const std::string& name = arguments.front();
    if (name == "--help" || name == "-h" || name == "help") {
        std::printf("%s", OverviewHelp().c_str());
        return EXIT_OK;
    }
    const Command* command = FindCommand(name);
    if (command == nullptr) {
        return Usage("unknown command '" + name + "'");
    }
    CommandOptions options;
    std::string error;
    // The command's name is left out: "capture --dpi 144" passes on "--dpi" and "144". The
    // command's own tables say which options, flags and words it accepts.
    if (!ParseCommandOptions({arguments.begin() + 1, arguments.end()}, command->options, options, error, command->flags,
                             command->words)) {
        std::fprintf(stderr, "tavro %s: %s\n%s", command->name, error.c_str(), command->help.c_str());
        return EXIT_USAGE;
    }
    // Help that was asked for goes to stdout with EXIT_OK, and the command does not run.
    if (options.help) {
        std::printf("%s", command->help.c_str());
        return EXIT_OK;
    }
    return command->run(options);
}
