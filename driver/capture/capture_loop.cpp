#include "capture/capture_loop.h"

#include <chrono>
#include <mutex>

namespace tavro {
namespace {

// Pause after a read that failed at once (the pad was unplugged), so that a
// dead link does not turn the loop into a spin; someone asking for the link
// ends it early.
constexpr std::chrono::milliseconds LINK_FAILURE_BACKOFF{20};

// Delivers what commands met of this capture's pen data.
void DeliverKeptPenData(LinkArbiter& arbiter, CaptureAssembler& assembler) {
    uint8_t piece[MAX_PEN_MESSAGE];
    for (int kept = arbiter.TakePenData(piece); kept > 0; kept = arbiter.TakePenData(piece)) {
        assembler.Take(piece, kept);
    }
}

}  // namespace

void RunCaptureLoop(LinkArbiter& arbiter, Link& link, LinkHealth& health, CaptureAssembler& assembler,
                    uint64_t generation) {
    uint8_t input[CAPTURE_ACCUMULATION_SIZE];
    for (;;) {
        DeliverKeptPenData(arbiter, assembler);
        if (!arbiter.AcquireForCapture(generation)) {
            if (!arbiter.CaptureCurrent(generation)) {
                break;
            }
            continue;
        }
        platform::IoResult read{platform::IoStatus::TimedOut, 0};
        {
            const LinkTurn holding(arbiter, std::adopt_lock);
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

}  // namespace tavro
