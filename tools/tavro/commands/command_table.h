#pragma once

// The subcommands, one row each: what main runs and what the help prints.

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace tavro_tool {

struct Command {
    const char* name;
    std::string summary;               // its line in tavro --help
    std::vector<std::string> options;  // the options that take a value, without "--"
    std::vector<std::string> flags;    // the options that take none
    std::string help;                  // what tavro NAME --help prints
    int (*run)(const CommandOptions& options);
    size_t words = 0;  // the plain words (file names) it takes, at most
};

// Every command, in the order tavro --help lists them.
const std::vector<Command>& Commands();

// The command of that name; nullptr when there is none.
const Command* FindCommand(const std::string& name);

// The overview tavro --help prints.
std::string OverviewHelp();

}  // namespace tavro_tool
