#include "platform/linux/port_name.h"

#include <string_view>

namespace platform {
namespace {

constexpr std::string_view COM_PREFIX = "\\\\.\\com";
// Keeps the port number well inside int range.
constexpr size_t MAX_PORT_DIGITS = 6;

char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasComPrefix(const std::string& name) {
    if (name.size() <= COM_PREFIX.size()) {
        return false;
    }
    for (size_t i = 0; i < COM_PREFIX.size(); ++i) {
        if (LowerCase(name[i]) != COM_PREFIX[i]) {
            return false;
        }
    }
    return true;
}

// The port number after the prefix, or 0 when the rest is not a number.
int PortNumber(std::string_view digits) {
    if (digits.size() > MAX_PORT_DIGITS) {
        return 0;
    }
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

}  // namespace

std::string DevicePathForPortName(const std::string& name) {
    if (!HasComPrefix(name)) {
        return name;
    }
    const int number = PortNumber(std::string_view(name).substr(COM_PREFIX.size()));
    if (number < 1) {
        return name;
    }
    return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace platform
