// Tavro_StartCapture: starts a capture on the pad and runs the capture loop
// on the caller's thread until another thread (or the callback) ends it.

#include <chrono>
#include <thread>

#include "api/command_exchange.h"
#include "api/driver_state.h"
#include "capture/capture_assembler.h"
#include "protocol/commands.h"
#include "protocol/reply.h"
#include "tavro_opos.h"

using namespace tavro;

namespace {

// Wait for each input report of a pen-data message.
constexpr int HID_PEN_TIMEOUT_MS = 64;
// Pause after a read that failed at once (the pad was unplugged), so that a
// dead link does not turn the loop into a spin.
constexpr std::chrono::milliseconds LINK_FAILURE_BACKOFF{20};

// What one read of the link brought.
struct PenRead {
    int count;
    bool link_failed;
};

// Reads pen data unless a command or a close has taken the link meanwhile;
// the link is held only for the read itself.
template <typename Read>
bool ReadWhileCapturing(Read read, PenRead& result) {
    DriverState& state = Driver();
    const LinkHold hold;
    if (!hold.held() || state.command_pending.load() != 0 || state.capture_active.load() == 0) {
        return false;
    }
    result = read();
    return true;
}

void RunPass(CaptureAssembler& assembler, uint8_t* message) {
    DriverState& state = Driver();
    if (state.command_pending.load() != 0) {
        TheLinkAccess().WaitUntilReadable();
        return;
    }
    PenRead read{};
    if (state.hid_mode.load() != 0) {
        HidTransport& hid = TheHidTransport();
        if (!ReadWhileCapturing(
                [&] {
                    const int n = hid.ReadMessage(message, CAPTURE_MESSAGE_SIZE, HID_PEN_TIMEOUT_MS);
                    return PenRead{n, hid.LinkFailed()};
                },
                read)) {
            return;
        }
        assembler.TakeHidMessage(message, read.count);
    } else {
        SerialTransport& serial = TheSerialTransport();
        if (!ReadWhileCapturing(
                [&] {
                    const int r = serial.ReadRaw(assembler.SerialReadTarget(), assembler.SerialReadRoom());
                    return PenRead{r, r < 0};
                },
                read)) {
            return;
        }
        assembler.TakeSerialRead(read.count);
    }
    if (read.link_failed) {
        std::this_thread::sleep_for(LINK_FAILURE_BACKOFF);
    }
}

}  // namespace

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_StartCapture(CaptureCallback callback, int32_t user_value) {
    DriverState& state = Driver();
    LinkAccess& link = TheLinkAccess();
    if (state.is_open.load() == 0) {
        return RESULT_NOT_OPEN;
    }
    state.capture_callback = callback;
    state.capture_user_value = user_value;
    link.SetCaptureActive(false);

    uint8_t start_reply[REPLY_BUFFER_SIZE];
    const int count =
        ExchangeCommand(CMD_START_CAPTURE.data(), static_cast<int>(CMD_START_CAPTURE.size()), start_reply);
    if (!ReplyAccepted(start_reply, count, SIGNATURE_REPLY_THRESHOLD)) {
        link.SetCaptureActive(false);
        return MapDeviceStatus(start_reply, count);
    }

    link.SetCaptureActive(true);
    link.SetCommandPending(false);
    CaptureAssembler assembler(state.capture_callback, state.capture_user_value);
    uint8_t message[CAPTURE_MESSAGE_SIZE];
    do {
        RunPass(assembler, message);
    } while (state.capture_active.load() != 0);

    link.SetCaptureActive(false);
    // A normal end reports the pad's answer to the start, as a refusal would.
    return MapDeviceStatus(start_reply, count);
}
