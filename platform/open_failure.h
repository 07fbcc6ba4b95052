#pragma once

// Why a port or a HID device did not open, as the platform saw it: the
// kind the driver's reasons tell apart, and the facts in plain words (the
// path, the node's owner and mode, the user's groups, who holds it, the
// system's error text).

#include <string>

namespace platform {

enum class OpenFault {
    None,  // the open worked, or the backend knows no more
    Missing,
    Busy,
    PermissionDenied,
    Other,
};

struct OpenFailure {
    OpenFault fault = OpenFault::None;
    std::string facts;
};

}  // namespace platform
