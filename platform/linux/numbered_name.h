#pragma once

// Device nodes named by a prefix and a number, such as "hidraw3" or
// "ttyS0", and the order in which they are tried: by number.

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Where sysfs lists the hidraw nodes, under its root, and how they are named.
constexpr const char* HIDRAW_CLASS_DIRECTORY = "class/hidraw";
constexpr const char* HIDRAW_NAME_PREFIX = "hidraw";

// The number after prefix in a device name such as "hidraw3": only digits
// may follow the prefix. Nothing for other names, and for a number too large
// to be a device's.
std::optional<unsigned long> NumberAfterPrefix(const std::string& name, const std::string& prefix);

// The names in directory that are prefix and a number, by number. An empty
// list when the directory does not exist; nothing when it cannot be read.
std::optional<std::vector<std::string>> NumberedNames(const std::string& directory, const std::string& prefix);

// The names of the hidraw nodes sysfs (at sys_root) lists, by number.
std::optional<std::vector<std::string>> HidrawNames(const std::string& sys_root);

}  // namespace platform
