#pragma once

// The configuration places of the driver a command's options name.

#include <string>

#include "cli/command_line.h"
#include "setup/driver_config.h"

namespace tavro_tool {

// The places for the library --driver names (else the default one) and the
// system's directory (--system-config-dir, a hidden option for tests);
// false and a message in error when there is no library.
bool ConfigPlacesFromOptions(const CommandOptions& options, ConfigPlaces& places, std::string& error);

}  // namespace tavro_tool
