#pragma once

#include <string>

namespace tavro_tool {

// The overview "tavro --help" prints.
std::string OverviewHelp();
// The help of one command; "" for a name that is no command.
std::string CommandHelp(const std::string& command);

}  // namespace tavro_tool
