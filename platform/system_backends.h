#pragma once

// The operating system's backends, each defined by its platform directory.

#include "platform/hid_device.h"
#include "platform/serial_port.h"

namespace platform {

HidBackend& SystemHidBackend();
SerialBackend& SystemSerialBackend();

}  // namespace platform
