#pragma once

// The soak of one link through a driver's exports: open/close cycles,
// captures started and ended, and commands from two threads during
// captures. The driver's configuration file must already name the link's
// pad.

#include <cstdint>

#include "loader/driver_exports.h"
#include "pad_model.h"

namespace soak {

struct LinkCounts {
    int open_close_cycles;
    int captures;
    int commands;          // in all, split between two threads
    int command_captures;  // captures the commands are spread over
};

struct LinkResult {
    int failed_opens = 0;               // Pay_Open or Pay_Close did not return 1
    int failed_captures = 0;            // no pen data within the bound, or the end did not return 1
    int failed_commands = 0;            // commands during captures that did not return 1
    int64_t reports_sent = 0;           // by the pad, over all captures
    int64_t reports_received = 0;       // by the callback
    int64_t lost_outside_commands = 0;  // reports lost in captures without commands
};

// interface_type: "USBHID" or "RS232"; pad: the model that answers it.
LinkResult SoakLink(const driver_loader::DriverExports& driver, const char* interface_type, padsim::PadModel& pad,
                    const LinkCounts& counts);

}  // namespace soak
