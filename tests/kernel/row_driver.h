#pragma once

// The driver the HID rows run against, one per operating system: on Linux
// the driver built into the test program, on Windows a copy of the DLL.

#include <string>

#include "loader/driver_exports.h"

namespace hid_rows {

// The driver with this interface file in its directory. The driver an
// earlier call gave is closed first and may be gone.
const driver_loader::DriverExports& DriverConfiguredWith(const std::string& configuration);

}  // namespace hid_rows
