// Starting a capture on the pad and running the capture loop on the caller's
// thread until another thread (or the callback) ends it.

#include <chrono>

#include "api/driver.h"
#include "capture/capture_assembler.h"
#include "protocol/commands.h"
#include "protocol/reply.h"

namespace tavro {
namespace {

// Pause after a read that failed at once (the pad was unplugged), so that a
// dead link does not turn the loop into a spin; someone asking for the link
// ends it early.
constexpr std::chrono::milliseconds LINK_FAILURE_BACKOFF{20};

// Holds the link for one read of the capture loop.
class CaptureRead {
public:
    explicit CaptureRead(LinkArbiter& link_arbiter) : arbiter(link_arbiter) {}
    ~CaptureRead() { arbiter.Release(); }
    CaptureRead(const CaptureRead&) = delete;
    CaptureRead& operator=(const CaptureRead&) = delete;

private:
    LinkArbiter& arbiter;
};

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

// Delivers what commands met of this capture's pen data.
void DeliverKeptPenData(LinkArbiter& arbiter, CaptureAssembler& assembler) {
    uint8_t piece[MAX_PEN_MESSAGE];
    for (int kept = arbiter.TakePenData(piece); kept > 0; kept = arbiter.TakePenData(piece)) {
        assembler.Take(piece, kept);
    }
}

// Reads and delivers pen data for as long as this capture runs. Pen data
// that a command met is delivered before anything read after it, also while
// commands keep the link busy. Once the capture ended, the loop reads no
// more: it delivers what commands met of it and its last chunk, and returns.
void RunCaptureLoop(LinkArbiter& arbiter, Link& link, LinkHealth& health, CaptureAssembler& assembler,
                    uint64_t generation) {
    uint8_t input[CAPTURE_ACCUMULATION_SIZE];
    for (;;) {
        DeliverKeptPenData(arbiter, assembler);
        const LinkArbiter::CaptureTurn turn = arbiter.AcquireForCapture(generation);
        if (turn == LinkArbiter::CaptureTurn::Ended) {
            break;
        }
        if (turn == LinkArbiter::CaptureTurn::PenDataWaiting) {
            continue;
        }
        platform::IoResult read{platform::IoStatus::TimedOut, 0};
        {
            const CaptureRead holding(arbiter);
            // With reports waiting in the chunk, only what has already
            // arrived is read, so that the chunk goes out once none waits.
            read = link.ReadPenData(input, assembler.InputRoom(), assembler.BytesToCompleteReport(),
                                    arbiter.CaptureWake(), !assembler.HoldsChunk());
        }
        // The callback runs with the link free, so that it may end the
        // capture and a slow one holds up no command.
        assembler.Take(input, read.count);
        health.Note(read);
        if (read.status == platform::IoStatus::Failed) {
            arbiter.PauseCapture(generation, LINK_FAILURE_BACKOFF);
        }
    }
    arbiter.WaitForCommandsOf(generation);
    DeliverKeptPenData(arbiter, assembler);
    assembler.Finish();
}

}  // namespace

// Sends the start command once the link is this thread's and no other
// capture runs. A running capture, also one that another start began
// meanwhile, is ended first as an exit ends it: the pad is told to exit, so
// that it stops streaming, and what it sends up to the exit's reply goes to
// that capture. Whether one runs is asked with the link held, so that a
// capture whose start was being exchanged is not ended without its exit. On
// acceptance the capture has begun and generation names it.
TavroResultCode Driver::StartOnPad(uint8_t* start_reply, int& count, Link*& capture_link, uint64_t& generation) {
    for (;;) {
        {
            const LinkTurn turn(arbiter, LinkTurn::Kind::Command);
            if (!is_open.load()) {
                return RESULT_NOT_OPEN;
            }
            if (!arbiter.CaptureActive() && !arbiter.LoopRunning()) {
                capture_link = link;
                count = ExchangeCommand(*capture_link, CMD_START_CAPTURE, start_reply, ExchangeKind::CaptureStart);
                if (!ReplyAccepted(start_reply, count, SIGNATURE_REPLY_THRESHOLD)) {
                    return MapDeviceStatus(start_reply, count);
                }
                // Begun before the link is handed on: a command or a close that
                // waited behind the start finds the capture running and can end it.
                generation = arbiter.BeginCapture();
                return RESULT_SUCCESS;
            }
        }
        if (arbiter.CaptureActive()) {
            uint8_t exit_reply[REPLY_BUFFER_SIZE];
            int exit_count = 0;
            RunCommand(CMD_EXIT_CAPTURE, exit_reply, exit_count, true);
        }
        arbiter.EndCaptureAndWaitForLoop();
    }
}

TavroResultCode Driver::StartCapture(CaptureCallback callback, int32_t user_value) {
    if (!is_open.load()) {
        return RESULT_NOT_OPEN;
    }
    // A loop cannot wait for itself to end.
    if (arbiter.OnLoopThread()) {
        return RESULT_CAPTURE_ACTIVE;
    }
    uint8_t start_reply[REPLY_BUFFER_SIZE];
    int count = 0;
    Link* capture_link = nullptr;
    uint64_t generation = 0;
    const TavroResultCode started = StartOnPad(start_reply, count, capture_link, generation);
    if (started != RESULT_SUCCESS) {
        return started;
    }
    {
        const LoopLifetime lifetime(arbiter);
        CaptureAssembler assembler(callback, user_value, capture_link->Framing());
        RunCaptureLoop(arbiter, *capture_link, link_health, assembler, generation);
    }
    // A normal end reports the pad's answer to the start, as a refusal would.
    return MapDeviceStatus(start_reply, count);
}

}  // namespace tavro
