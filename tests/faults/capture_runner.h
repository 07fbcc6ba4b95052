#pragma once

// Runs Tavro_StartCapture on a thread of its own, counts what the callback
// gets, and gives the thread's handle so that its processor time can be
// measured. One runner at a time.

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "tavro_opos.h"

namespace fault_test {

class CaptureRunner {
public:
    CaptureRunner() = default;
    ~CaptureRunner();
    CaptureRunner(const CaptureRunner&) = delete;
    CaptureRunner& operator=(const CaptureRunner&) = delete;

    void Start();
    // Waits for Tavro_StartCapture to return and gives its result.
    TavroResultCode Join();
    // True from the pad's acceptance of the start until the loop ends.
    bool WaitUntilCapturing(std::chrono::milliseconds timeout) const;
    bool Returned() const;
    // The callback's calls so far, and a wait until there have been count.
    size_t Deliveries() const;
    bool WaitForDeliveries(size_t count, std::chrono::milliseconds timeout) const;
    pthread_t Thread() { return thread.native_handle(); }

private:
    static void TAVRO_CALL OnPenData(const uint8_t* data, int32_t count, int32_t user_value);

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::thread thread;
    size_t deliveries = 0;
    bool returned = false;
    TavroResultCode result = 0;
};

}  // namespace fault_test
