#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "tavro_opos.h"
#include "transport/hid_transport.h"
#include "transport/serial_transport.h"

namespace tavro {

// Room set aside for the outgoing frame; the longest is 17 bytes.
inline constexpr int COMMAND_FRAME_SIZE = 1028;

// The driver's process-wide connection state. The flags are the only
// coordination between a capturing thread and a command thread.
struct DriverState {
    std::atomic<int32_t> is_open{0};
    std::atomic<int32_t> hid_mode{0};
    std::atomic<uint8_t> capture_active{0};
    std::atomic<uint8_t> command_pending{0};
    uint32_t hid_vendor_id = 0;
    uint32_t hid_product_id = 0;
    CaptureCallback capture_callback = nullptr;
    int32_t capture_user_value = 0;
    uint8_t CommandFrame[COMMAND_FRAME_SIZE] = {};
};

DriverState& Driver();
HidTransport& TheHidTransport();
SerialTransport& TheSerialTransport();

// Who may use the link. The capture loop holds it for each read only, and
// checks the flags after taking it, so a command or a close that holds it
// knows no capture read is under way on the handle it is about to use or
// close. Waiting for it is bounded: a read ends within its own time-outs.
class LinkAccess {
public:
    // Longest wait for the link: a HID message of nine 512 ms reports.
    static constexpr std::chrono::milliseconds MAX_WAIT{5000};

    // False when the link stayed busy for MAX_WAIT.
    bool Acquire();
    void Release();

    // Sets a flag the capture loop waits on and wakes the loop.
    void SetCommandPending(bool pending);
    void SetCaptureActive(bool active);
    // Returns once the loop may read (no command pending) or must end
    // (capture no longer active), without spinning meanwhile.
    void WaitUntilReadable();

private:
    std::mutex signal_mutex;
    bool link_busy = false;
    std::condition_variable link_released;
    std::condition_variable flags_changed;

    void Notify();
};

LinkAccess& TheLinkAccess();

// Holds the link for one scope; held() is false when the wait gave up.
class LinkHold {
public:
    LinkHold() : acquired(TheLinkAccess().Acquire()) {}
    ~LinkHold() {
        if (acquired) {
            TheLinkAccess().Release();
        }
    }
    LinkHold(const LinkHold&) = delete;
    LinkHold& operator=(const LinkHold&) = delete;
    bool held() const { return acquired; }

private:
    bool acquired;
};

}  // namespace tavro
