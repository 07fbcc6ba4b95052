#pragma once

// Serial ports by number, as Windows counts them from COM1, and the ttys
// they are here: port n is ttyS{n-1}.

#include <optional>
#include <string>

namespace platform {

constexpr const char* TTY_DIRECTORY = "/dev";
constexpr const char* TTYS_NAME_PREFIX = "ttyS";
// The largest port number a port name maps; six digits keep it well inside int range.
constexpr int MAX_PORT_NUMBER = 999999;

// device_directory/ttyS{n-1} for port n in 1..MAX_PORT_NUMBER; nothing for another number.
std::optional<std::string> TtyOfPortNumber(int port_number, const std::string& device_directory = TTY_DIRECTORY);

// The reverse: the port number of device_directory/ttySn with n in plain
// digits (no sign, no leading zero); nothing for any other path, or for a
// tty whose port number would be above MAX_PORT_NUMBER.
std::optional<int> PortNumberOfTty(const std::string& path, const std::string& device_directory = TTY_DIRECTORY);

// The device path for a port name: "\\.\COMn" (any case, n from 1) is the
// tty of port n in /dev; any other name is a path and stays as it is.
std::string DevicePathForPortName(const std::string& name);

}  // namespace platform
