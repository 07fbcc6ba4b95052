#pragma once

#include <optional>
#include <string>

namespace platform {

// The number after prefix in a device name such as "hidraw3": only digits
// may follow the prefix. Nothing for other names, and for a number too large
// to be a device's.
std::optional<unsigned long> NumberAfterPrefix(const std::string& name, const std::string& prefix);

}  // namespace platform
