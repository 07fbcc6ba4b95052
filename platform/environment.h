#pragma once

// The process's environment variables.

#include <optional>
#include <string>

namespace platform {

// The variable's value in UTF-8; nullopt when it is not set.
std::optional<std::string> EnvironmentVariable(const char* name);

}  // namespace platform
