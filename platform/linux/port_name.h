#pragma once

#include <string>

namespace platform {

// The device path for a port name: "\\.\COMn" (any case, n from 1) is
// /dev/ttyS{n-1}; any other name is a path and stays as it is.
std::string DevicePathForPortName(const std::string& name);

}  // namespace platform
