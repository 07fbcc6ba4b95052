#pragma once

// Interrupts one thread with a signal every half millisecond, so that every
// blocking call it makes meanwhile sees EINTR. The handler is installed
// without SA_RESTART and only counts.

#include <pthread.h>

#include <atomic>
#include <thread>

namespace fault_test {

class SignalStorm {
public:
    // Starts interrupting target.
    explicit SignalStorm(pthread_t target);
    ~SignalStorm();
    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;

    // Signals the target has taken so far.
    static int Delivered();

private:
    std::atomic<bool> stop{false};
    std::thread sender;
};

}  // namespace fault_test
