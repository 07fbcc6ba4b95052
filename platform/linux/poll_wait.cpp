/*
 * Waits with poll() on one descriptor and an optional wake signal until a steady-clock deadline.
 * Each pass recomputes the time left, so a retry after a signal does not lengthen the wait.
 */
#include "platform/linux/poll_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

int MillisecondsUntil(PollClock::time_point deadline) {
    if (deadline == PollClock::time_point::max()) {
        return -1;
    }
    // Rounding up turns 0.4 ms left into 1, where 0 would make poll() return at once. A deadline
    // already past clamps to 0, so the descriptor is still looked at once.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - PollClock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 1 << 30));
}

}  // namespace

PollOutcome WaitForDescriptor(int fd, short events, PollClock::time_point deadline, const WakeSignal* wake) {
    for (;;) {
        pollfd entries[2] = {{fd, events, 0}, {-1, POLLIN, 0}};
        if (wake != nullptr) {
            entries[1].fd = static_cast<int>(wake->NativeHandle());
        }
        const int ready = poll(entries, wake != nullptr ? 2 : 1, MillisecondsUntil(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return PollOutcome::Failed;
        }
        if ((entries[0].revents & events) != 0) {
            return PollOutcome::Ready;
        }
        // Tested after readiness, so input that arrived before a hang-up is still reported as
        // Ready.
        if ((entries[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return PollOutcome::Failed;
        }
        if (wake != nullptr && wake->IsSet()) {
            return PollOutcome::Woken;
        }
        if (ready == 0 || PollClock::now() >= deadline) {
            return PollOutcome::TimedOut;
        }
    }
}

}  // namespace platform
