// tavro: a command-line tool for integrating and servicing a Tavro pad.

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "help_text.h"

using namespace tavro_tool;

namespace {

struct Command {
    const char* name;
    std::vector<std::string> options;
    int (*run)(const CommandOptions&);
    std::vector<std::string> flags = {};
};

// Options for tests, left out of the help: the roots of sysfs and /dev, and
// the system's configuration directory.
const std::array<Command, 7> COMMANDS = {{
    {"version", {"link", "driver"}, RunVersionCommand},
    {"clear", {"link", "driver"}, RunClearCommand},
    {"capture", {"link", "driver", "seconds", "idle", "svg", "png", "json", "width", "pen-width"}, RunCaptureCommand},
    {"demo", {"out", "seconds", "driver"}, RunDemoCommand},
    {"devices", {"driver", "sys-root", "dev-root", "system-config-dir"}, RunDevicesCommand},
    {"config",
     {"driver", "out", "hid", "serial", "baud", "parity", "data", "stop", "system-config-dir"},
     RunConfigCommand,
     {"show"}},
    {"serve", {"link", "driver", "port", "origin", "allow-user"}, RunServeCommand},
}};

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
    const std::string& name = arguments.front();
    if (name == "--help" || name == "-h" || name == "help") {
        std::printf("%s", OverviewHelp().c_str());
        return EXIT_OK;
    }
    for (const Command& command : COMMANDS) {
        if (name != command.name) {
            continue;
        }
        CommandOptions options;
        std::string error;
        if (!ParseCommandOptions({arguments.begin() + 1, arguments.end()}, command.options, options, error,
                                 command.flags)) {
            std::fprintf(stderr, "tavro %s: %s\n%s", command.name, error.c_str(), CommandHelp(name).c_str());
            return EXIT_USAGE;
        }
        if (options.help) {
            std::printf("%s", CommandHelp(name).c_str());
            return EXIT_OK;
        }
        return command.run(options);
    }
    return Usage("unknown command '" + name + "'");
}
