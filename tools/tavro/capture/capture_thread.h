#pragma once

// Tavro_StartCapture on a thread of its own: it blocks until the capture
// ends and hands each block of pen data to the callback on that thread.
// The callback carries no pointer, so it finds the running capture's sink
// through a global: one CaptureThread may exist at a time. Its methods are
// for the one thread that made it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>

#include "loader/driver_exports.h"

namespace tavro_tool {

class CaptureThread {
public:
    using PenDataSink = std::function<void(const uint8_t* data, size_t count)>;
    // Called on the capture thread once the capture has ended.
    using EndHandler = std::function<void(TavroResultCode result)>;

    // A request to end the capture that overtakes its start is lost, so it
    // is sent again after each wait of this long.
    static constexpr std::chrono::seconds EXIT_WAIT{1};

    CaptureThread(const driver_loader::DriverExports& exports, PenDataSink pen_data, EndHandler on_end = {});
    // Waits for the capture to end.
    ~CaptureThread();
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    bool Ended() const { return WaitEnded(std::chrono::milliseconds(0)); }
    // Whether the capture ended within wait.
    bool WaitEnded(std::chrono::milliseconds wait) const;
    // Asks the capture to end, then waits EXIT_WAIT, until it has ended or
    // tries requests went; whether it ended.
    bool TryEnd(int tries);
    // Asks until the capture has ended.
    void End();
    // What Tavro_StartCapture returned, once the capture has ended.
    TavroResultCode Result() const { return result.get(); }

private:
    const driver_loader::DriverExports driver;
    const PenDataSink sink;
    const EndHandler ended;
    std::promise<TavroResultCode> done;
    std::shared_future<TavroResultCode> result;
    std::thread thread;

    // Sends the exit request and waits EXIT_WAIT; whether it ended.
    bool AskToEnd();
};

}  // namespace tavro_tool
