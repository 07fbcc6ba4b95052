#pragma once

// Runs a capture export (Tavro_StartCapture, or the entry of a table of
// exports) on a thread of its own, keeps what the callback gets, and gives
// the thread's handle so that its processor time can be measured. One
// runner at a time.

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "tavro_opos.h"

namespace fault_test {

using StartCaptureExport = TavroResultCode(TAVRO_CALL*)(CaptureCallback callback, int32_t user_value);

class CaptureRunner {
public:
    explicit CaptureRunner(StartCaptureExport start_capture) : start(start_capture) {}
    ~CaptureRunner();
    CaptureRunner(const CaptureRunner&) = delete;
    CaptureRunner& operator=(const CaptureRunner&) = delete;

    void Start();
    // Waits for the export to return and gives its result.
    TavroResultCode Join();
    bool Returned() const;
    bool WaitUntilReturned(std::chrono::milliseconds timeout) const;
    // The callback's calls so far, and a wait until there have been count.
    size_t Deliveries() const;
    bool WaitForDeliveries(size_t count, std::chrono::milliseconds timeout) const;
    // Waits until the pen data delivered so far ends with these bytes.
    bool WaitForDataEndingWith(const std::vector<uint8_t>& tail, std::chrono::milliseconds timeout) const;
    pthread_t Thread() { return thread.native_handle(); }

private:
    static void TAVRO_CALL OnPenData(const uint8_t* data, int32_t count, int32_t user_value);

    const StartCaptureExport start;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::thread thread;
    size_t deliveries = 0;
    std::vector<uint8_t> delivered;
    bool returned = false;
    TavroResultCode result = 0;
};

}  // namespace fault_test
