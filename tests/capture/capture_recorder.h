#pragma once

// Runs a driver's capture on a thread of its own and records what the
// callback gets.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "api/driver.h"
#include "tavro_opos.h"

namespace testing_support {

class CaptureRecorder {
public:
    using Bytes = std::vector<uint8_t>;
    // Called on the capture thread after each delivery has been recorded.
    using DeliveryHook = std::function<void(const Bytes&)>;

    // The driver must outlive the recorder.
    explicit CaptureRecorder(tavro::Driver& capturing_driver);
    // A capture still running is ended by closing the driver.
    ~CaptureRecorder();
    CaptureRecorder(const CaptureRecorder&) = delete;
    CaptureRecorder& operator=(const CaptureRecorder&) = delete;

    void Start(DeliveryHook hook = nullptr);
    // Waits for the capture to return and gives its result.
    TavroResultCode Join();
    bool Running() const;

    std::vector<Bytes> Deliveries() const;
    // Every delivery's bytes, one after the other.
    Bytes DeliveredBytes() const;
    // Waits until at least count deliveries arrived; false on time-out.
    bool WaitForDeliveries(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    std::thread::id CaptureThread() const { return capture_thread_id; }

private:
    static void TAVRO_CALL OnPenData(const uint8_t* data, int32_t count, int32_t user_value);

    tavro::Driver& driver;
    mutable std::mutex mutex;
    mutable std::condition_variable delivered;
    std::vector<Bytes> deliveries;
    DeliveryHook hook;
    std::thread thread;
    std::thread::id capture_thread_id;
    TavroResultCode result = 0;
    bool running = false;
    int32_t user_value = 0;
};

}  // namespace testing_support
