#pragma once

// The options a signature is drawn by, read the same way from tavro
// capture's command line and from the service's export requests.

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "ink/image_options.h"

namespace tavro_tool {

// The options that take a value, and the flags, by name without "--".
const std::vector<std::string>& ImageOptionNames();
const std::vector<std::string>& ImageFlagNames();

// Their help, one line or more each, as tavro capture shows it.
const char* ImageOptionsHelp();

// The options given, over the defaults in image; false and a message in
// error for a value out of range.
bool ReadImageOptions(const CommandOptions& options, ImageOptions& image, std::string& error);

}  // namespace tavro_tool
