#pragma once

// Waiting on a device descriptor with poll(), together with a wake signal.

#include <chrono>

#include "platform/wake_signal.h"

namespace platform {

using PollClock = std::chrono::steady_clock;

enum class PollOutcome {
    Ready,     // the descriptor is ready for the events asked for
    TimedOut,  // the deadline passed first
    Woken,     // the wake signal was set first
    Failed,    // poll() failed, or the device hung up or reported an error
};

// Waits until fd is ready for events, the deadline passes or wake (when
// given) is set, riding out signals. PollClock::time_point::max() waits
// without a deadline.
PollOutcome WaitForDescriptor(int fd, short events, PollClock::time_point deadline, const WakeSignal* wake);

}  // namespace platform
