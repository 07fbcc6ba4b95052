// The capture's life: starting it on the pad and running the capture loop
// on the caller's thread until another thread (or the callback) ends it.
// Ending it is a command of its own (ExitCapture, driver_commands.cpp).

#include "api/driver.h"
#include "api/driver_trace.h"
#include "capture/capture_assembler.h"
#include "capture/capture_loop.h"
#include "protocol/commands.h"
#include "protocol/reply.h"
#include "reason/failure_note.h"
#include "reason/reply_reason.h"
#include "trace/trace.h"

namespace tavro {
namespace {

// The capture's part of the loop's life: when the loop leaves, normally or
// by an exception, the capture has ended and the next one may begin.
class LoopLifetime {
public:
    explicit LoopLifetime(LinkArbiter& link_arbiter) : arbiter(link_arbiter) {}
    ~LoopLifetime() {
        arbiter.EndCapture();
        arbiter.LoopFinished();
    }
    LoopLifetime(const LoopLifetime&) = delete;
    LoopLifetime& operator=(const LoopLifetime&) = delete;

private:
    LinkArbiter& arbiter;
};

// What the capture delivered and what it lost, counted: never its reports.
// dropped_before is what the driver had dropped when it began.
void TraceCaptureEnd(const char* link, const CaptureAssembler& assembler, const LinkArbiter& arbiter,
                     uint64_t dropped_before) {
    if (!trace::On(trace::Level::Info)) {
        return;
    }
    trace::Event(trace::Level::Info, link, "capture-ended",
                 {{"reports", assembler.DeliveredReports()},
                  {"pad-events", assembler.DeliveredPadEvents()},
                  {"skipped-bytes", assembler.SkippedBytes()},
                  {"dropped-bytes", arbiter.DroppedPenBytes() - dropped_before}});
}

}  // namespace

// Sends the start command once the link is this thread's and no other
// capture's loop runs. A running capture, also one that another start began
// meanwhile, is ended first as an exit ends it: the pad is told to exit, so
// that it stops streaming, and what it sends up to the exit's reply goes to
// that capture. The exit and the end happen in one turn, and a capture
// begins only in a turn, so the capture ended is the one the exit was sent
// for. The start then waits for that capture's loop only: one that another
// start began meanwhile is found in the next turn and ended the same way.
// On acceptance the capture has begun and generation names it.
TavroResultCode Driver::StartOnPad(uint8_t* start_reply, int& count, Link*& capture_link, uint64_t& generation) {
    for (;;) {
        uint64_t running = 0;
        {
            const LinkTurn turn(arbiter, LinkTurn::Kind::Command);
            if (!is_open.load()) {
                NoteFailure(ReasonCode::NotOpen, "the link was closed while the capture start waited (result 201)");
                return RESULT_NOT_OPEN;
            }
            running = arbiter.RunningLoop();
            if (running == 0) {
                capture_link = link;
                count = ExchangeCommand(*capture_link, CMD_START_CAPTURE, start_reply, ExchangeKind::CaptureStart);
                if (!ReplyAccepted(start_reply, count, SIGNATURE_REPLY_THRESHOLD)) {
                    NoteReplyNotAccepted(CommandName(CMD_START_CAPTURE), start_reply, count, line_baud_rate);
                    return MapDeviceStatus(start_reply, count);
                }
                // Begun before the link is handed on: a command or a close that
                // waited behind the start finds the capture running and can end it.
                generation = arbiter.BeginCapture();
                return RESULT_SUCCESS;
            }
            if (arbiter.CaptureActive()) {
                uint8_t exit_reply[REPLY_BUFFER_SIZE];
                ExchangeCommand(*link, CMD_EXIT_CAPTURE, exit_reply, ExchangeKind::DuringCapture);
                arbiter.EndCapture();
                // How the earlier capture's exit went is not this start's reason.
                ForgetFailure();
            }
        }
        arbiter.WaitForLoopOf(running);
    }
}

TavroResultCode Driver::StartCapture(CaptureCallback callback, int32_t user_value) {
    if (!is_open.load()) {
        return RESULT_NOT_OPEN;
    }
    // A loop cannot wait for itself to end.
    if (arbiter.OnLoopThread()) {
        NoteFailure(
            ReasonCode::CaptureActive,
            "Tavro_StartCapture was called from inside a capture's callback; that capture goes on (result 205)");
        return RESULT_CAPTURE_ACTIVE;
    }
    uint8_t start_reply[REPLY_BUFFER_SIZE];
    int count = 0;
    Link* capture_link = nullptr;
    uint64_t generation = 0;
    const TavroResultCode started = StartOnPad(start_reply, count, capture_link, generation);
    if (started != RESULT_SUCCESS) {
        return TracedResult("start", started);
    }
    {
        const LoopLifetime lifetime(arbiter);
        trace::Event(trace::Level::Info, capture_link->Name(), "capture-started");
        const uint64_t dropped_before = trace::On(trace::Level::Info) ? arbiter.DroppedPenBytes() : 0;
        CaptureAssembler assembler(callback, user_value, capture_link->Framing(), capture_link->Name());
        RunCaptureLoop(arbiter, *capture_link, link_health, assembler, generation);
        TraceCaptureEnd(capture_link->Name(), assembler, arbiter, dropped_before);
    }
    // A normal end reports the pad's answer to the start, as a refusal would.
    // The loop goes on after failed reads, so whatever they noted is not why
    // it ended.
    ForgetFailure();
    NoteFailure(ReasonCode::Cancelled,
                "the capture ran until Tavro_ExitCapture, Pay_Close or another "
                "Tavro_StartCapture ended it");
    return MapDeviceStatus(start_reply, count);
}

}  // namespace tavro
