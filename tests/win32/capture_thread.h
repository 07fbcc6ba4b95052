#pragma once

// A capture running on a thread of its own, with every byte its callback
// receives.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "loader/driver_exports.h"

namespace win32_test {

class CaptureThread {
public:
    // Starts Tavro_StartCapture at once. One capture at a time per process:
    // the callback reaches the running one.
    explicit CaptureThread(const driver_loader::DriverExports& driver);
    // A capture still running (a failed test) is ended with Pay_Close.
    ~CaptureThread();
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    // Waits until at least count bytes arrived; false on time-out.
    bool WaitForBytes(size_t count, std::chrono::milliseconds timeout) const;
    // Waits up to timeout for Tavro_StartCapture to return; false if it has
    // not. The result is then in Result().
    bool WaitForEnd(std::chrono::milliseconds timeout);
    TavroResultCode Result() const;
    std::vector<uint8_t> Bytes() const;
    // The largest block one callback received.
    int32_t LargestBlock() const;

private:
    static void TAVRO_CALL OnPenData(const uint8_t* data, int32_t count, int32_t user_value);

    const driver_loader::DriverExports& driver;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<uint8_t> bytes;
    int32_t largest_block = 0;
    bool ended = false;
    TavroResultCode result = 0;
    std::thread thread;
};

}  // namespace win32_test
