/*
 * Translates between Windows-style port numbers, counted from 1, and ttyS paths, counted from 0.
 * DevicePathForPortName parses the number and builds the path through TtyOfPortNumber;
 * PortNumberOfTty goes the other way. Both parse with DecimalNumber.
 */
#include "platform/linux/port_name.h"

#include <string_view>

#include "platform/linux/ascii_case.h"

namespace platform {
namespace {

constexpr std::string_view COM_PREFIX = "\\\\.\\com";
constexpr size_t MAX_PORT_DIGITS = 6;

// The number in digits, or nothing when they are not 1 to MAX_PORT_DIGITS
// decimal digits.
std::optional<int> DecimalNumber(std::string_view digits) {
    // The length limit keeps the sum below from overflowing, as six digits reach at most 999999.
    if (digits.empty() || digits.size() > MAX_PORT_DIGITS) {
        return std::nullopt;
    }
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

}  // namespace

std::optional<std::string> TtyOfPortNumber(int port_number, const std::string& device_directory) {
    if (port_number < 1 || port_number > MAX_PORT_NUMBER) {
        return std::nullopt;
    }
    return device_directory + "/" + TTYS_NAME_PREFIX + std::to_string(port_number - 1);
}

std::optional<int> PortNumberOfTty(const std::string& path, const std::string& device_directory) {
    const std::string prefix = device_directory + "/" + TTYS_NAME_PREFIX;
    if (path.rfind(prefix, 0) != 0) {
        return std::nullopt;
    }
    const std::string_view digits = std::string_view(path).substr(prefix.size());
    // "ttyS0" passes but "ttyS01" does not, so an accepted path is exactly the one TtyOfPortNumber
    // builds for the returned number.
    if (digits.size() > 1 && digits.front() == '0') {
        return std::nullopt;
    }
    const std::optional<int> number = DecimalNumber(digits);
    // ttyS999998 is port 999999, the last one; ttyS999999 would be one above the limit.
    if (!number || *number >= MAX_PORT_NUMBER) {
        return std::nullopt;
    }
    return *number + 1;
}

std::string DevicePathForPortName(const std::string& name) {
    const std::string_view text = name;
    if (text.size() <= COM_PREFIX.size() || !SameIgnoringCase(text.substr(0, COM_PREFIX.size()), COM_PREFIX)) {
        return name;
    }
    const std::optional<int> number = DecimalNumber(text.substr(COM_PREFIX.size()));
    // "\\.\COM3" becomes /dev/ttyS2. COM0 parses but is out of range, so the name comes back
    // unchanged.
    const std::optional<std::string> tty = number ? TtyOfPortNumber(*number) : std::nullopt;
    return tty.value_or(name);
}

}  // namespace platform
