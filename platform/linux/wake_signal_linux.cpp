// The wake signal on Linux: an eventfd, readable while the signal is set, so
// that a reader can poll() it beside its device.

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/wake_signal.h"

namespace platform {

WakeSignal::WakeSignal() : handle(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (handle >= 0) {
        close(static_cast<int>(handle));
    }
}

void WakeSignal::Set() {
    if (set.exchange(true)) {
        return;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(static_cast<int>(handle), &one, sizeof one);
}

void WakeSignal::Clear() {
    if (!set.exchange(false)) {
        return;
    }
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = read(static_cast<int>(handle), &count, sizeof count);
}

}  // namespace platform
