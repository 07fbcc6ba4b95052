// Tavro_StartCapture: starts a capture on the pad and runs the capture loop
// on the caller's thread until another thread (or the callback) ends it.

#include <chrono>

#include "api/command_exchange.h"
#include "api/driver_state.h"
#include "api/link_arbiter.h"
#include "capture/capture_assembler.h"
#include "protocol/commands.h"
#include "protocol/reply.h"
#include "tavro_opos.h"

using namespace tavro;

namespace {

// Pause after a read that failed at once (the pad was unplugged), so that a
// dead link does not turn the loop into a spin; someone asking for the link
// ends it early.
constexpr std::chrono::milliseconds LINK_FAILURE_BACKOFF{20};

// Reads and delivers pen data until the capture is no longer active. Pen
// data that a command met meanwhile is delivered before anything read after
// it; the last chunk is delivered before the loop ends.
void RunCaptureLoop(Link& link, CaptureAssembler& assembler) {
    DriverState& state = Driver();
    LinkArbiter& arbiter = TheLinkArbiter();
    uint8_t input[CAPTURE_INPUT_SIZE];
    for (;;) {
        const int kept = state.pen_backlog.Take(input);
        if (kept > 0) {
            assembler.Take(input, kept);
            continue;
        }
        if (state.capture_active.load() == 0) {
            break;
        }
        PenRead read{0, false};
        {
            const CaptureTurn turn(state.pen_backlog);
            if (!turn.held()) {
                continue;
            }
            read = link.ReadPenData(input, assembler.InputRoom(), arbiter.CaptureWake());
        }
        // The callback runs with the link free, so that it may end the
        // capture and a slow one holds up no command.
        assembler.Take(input, read.count);
        if (read.link_failed) {
            arbiter.PauseCapture(LINK_FAILURE_BACKOFF);
        }
    }
    assembler.Finish();
}

}  // namespace

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_StartCapture(CaptureCallback callback, int32_t user_value) {
    DriverState& state = Driver();
    LinkArbiter& arbiter = TheLinkArbiter();
    if (state.is_open.load() == 0) {
        return RESULT_NOT_OPEN;
    }
    arbiter.SetCaptureActive(false);

    uint8_t start_reply[REPLY_BUFFER_SIZE];
    int count = 0;
    Link* link = nullptr;
    {
        const LinkTurn turn(LinkTurn::Kind::Command);
        if (state.is_open.load() == 0) {
            return RESULT_NOT_OPEN;
        }
        link = state.link;
        state.pen_backlog.Clear();
        count = ExchangeCommand(*link, CMD_START_CAPTURE.data(), static_cast<int>(CMD_START_CAPTURE.size()),
                                start_reply, ExchangeKind::CaptureStart);
        if (!ReplyAccepted(start_reply, count, SIGNATURE_REPLY_THRESHOLD)) {
            return MapDeviceStatus(start_reply, count);
        }
        // Set before the link is handed on: a command or a close that waited
        // behind the start finds the capture running and can end it.
        arbiter.SetCaptureActive(true);
    }

    CaptureAssembler assembler(callback, user_value, link->Framing());
    RunCaptureLoop(*link, assembler);
    arbiter.SetCaptureActive(false);
    // A normal end reports the pad's answer to the start, as a refusal would.
    return MapDeviceStatus(start_reply, count);
}
