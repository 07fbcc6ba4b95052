#pragma once

// How an operation on a device ended: the one form in which the platform
// layer, the transports and the links report their results.

namespace platform {

enum class IoStatus {
    Completed,  // done; a read brought count bytes (0 for a report that ended with an error)
    TimedOut,   // the time ran out first; count bytes had come by then
    Woken,      // the wake signal was set first; count bytes had come by then
    Failed,     // the device failed or went away
};

struct IoResult {
    IoStatus status;
    int count;

    bool operator==(const IoResult&) const = default;
};

}  // namespace platform
