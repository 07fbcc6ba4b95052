#pragma once

// The facts of a device node that did not open, gathered from the system
// for the driver's reasons: the node's owner, group and mode, the user's
// groups, the udev rule that grants access, and the processes that hold
// the node open (from /proc, where this user may read it).

#include <string>

#include "platform/open_failure.h"

namespace platform {

enum class NodeKind { SerialPort, Hidraw };

// Why open() of path failed with error (an errno value); a lock that was
// refused comes as EWOULDBLOCK.
OpenFailure ExplainOpenError(const std::string& path, int error, NodeKind kind);

// "pid 812 (minicom), pid 90 (this process)": the processes with path
// open, as far as /proc shows them; "" when it shows none.
std::string ProcessesHolding(const std::string& path);

}  // namespace platform
