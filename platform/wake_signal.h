#pragma once

// Ends a reader's wait early: a read given a WakeSignal returns as soon as
// the signal is set, with whatever it has read so far. The signal stays set
// until it is cleared, so a read that starts after Set() returns at once.

#include <atomic>
#include <cstdint>

namespace platform {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void Set();
    void Clear();
    bool IsSet() const { return set.load(); }
    // What a backend waits on beside its device: an eventfd on Linux, an
    // event handle on Windows.
    intptr_t NativeHandle() const { return handle; }

private:
    intptr_t handle;
    std::atomic<bool> set{false};
};

}  // namespace platform
