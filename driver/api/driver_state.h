#pragma once

#include <atomic>
#include <cstdint>

#include "protocol/frame.h"
#include "transport/hid_link.h"
#include "transport/link.h"
#include "transport/serial_link.h"

namespace tavro {

// The driver's process-wide connection state. Only a holder of the link
// (see LinkArbiter) touches link, CommandFrame and the transports; the flags
// may be read by anyone, and only the LinkArbiter writes capture_active.
struct DriverState {
    std::atomic<int32_t> is_open{0};
    std::atomic<uint8_t> capture_active{0};
    // The link of the open connection; nullptr while closed.
    Link* link = nullptr;
    uint8_t CommandFrame[LONGEST_COMMAND_FRAME] = {};
};

DriverState& Driver();
HidLink& TheHidLink();
SerialLink& TheSerialLink();

}  // namespace tavro
