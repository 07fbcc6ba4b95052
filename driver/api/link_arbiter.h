#pragma once

// Hands the link from thread to thread and keeps the capture's lifecycle.
// Commands (the capture's start and Pay_Open included) are served one at a
// time in the order they asked; a close goes before waiting commands; the
// capture loop holds the link for one read at a time and only while nobody
// else waits. Whoever starts to wait sets the capture wake signal, which
// cuts the loop's read short; a close also sets the close wake signal,
// which cuts a command's exchange short. Only the holder of the link
// changes who holds it next.
//
// Each capture has a generation. A loop whose capture ended reads no more:
// it delivers the pen data that commands met during its capture, then
// returns, and a new capture begins only after that.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "capture/pen_backlog.h"
#include "platform/wake_signal.h"
#include "transport/link.h"

namespace tavro {

class LinkArbiter final : public PenDataSink {
public:
    void AcquireForCommand();
    void AcquireForClose();
    void Release();

    // Ends the running capture, if any, and waits until its loop returned.
    void EndCaptureAndWaitForLoop();
    // Whether the calling thread runs a capture loop (it is inside the
    // capture's callback).
    bool OnLoopThread() const;
    // Caller holds the link. Whether a loop runs: a start that waited
    // behind another start finds it so.
    bool LoopRunning() const;
    // Caller holds the link and the pad accepted the start: the capture
    // begins on the calling thread. Returns its generation.
    uint64_t BeginCapture();
    // Ends the running capture, from any thread.
    void EndCapture();
    // Whether a capture runs; for a holder of the link, the whole turn long.
    bool CaptureActive() const { return capture_active.load(); }

    enum class CaptureTurn {
        Held,            // the loop may read once, then Release
        PenDataWaiting,  // commands met pen data: deliver it first
        Ended,           // the capture is over
    };
    CaptureTurn AcquireForCapture(uint64_t generation);
    // Moves the oldest piece of kept pen data into destination (room for
    // MAX_PEN_MESSAGE bytes); its length, 0 when none is kept.
    int TakePenData(uint8_t* destination);
    // The loop of an ended capture: waits until no command that met the
    // capture holds the link, so that all its pen data is kept.
    void WaitForCommandsOf(uint64_t generation);
    void LoopFinished();
    // Waits up to duration, or until someone wants the link or the capture
    // ends.
    void PauseCapture(uint64_t generation, std::chrono::milliseconds duration);

    // Pen data met by an exchange during a capture.
    void Keep(const uint8_t* data, int length) override;
    // Pen data dropped because the loop's callback lagged too far behind.
    uint64_t DroppedPenBytes() const;

    const platform::WakeSignal& CaptureWake() const { return capture_wake; }
    const platform::WakeSignal& CloseWake() const { return close_wake; }

private:
    enum class Holder { Nobody, Command, Close, Capture };

    mutable std::mutex mutex;
    std::condition_variable changed;
    Holder holder = Holder::Nobody;
    // The capture a command met when it took the link; 0 for none.
    uint64_t holder_generation = 0;
    // Commands take tickets; the one whose ticket is served goes next.
    uint64_t next_ticket = 0;
    uint64_t serving_ticket = 0;
    int closes_waiting = 0;
    uint64_t capture_generation = 0;
    // Read without the mutex by anyone; written only under it.
    std::atomic<bool> capture_active{false};
    bool loop_running = false;
    std::thread::id loop_thread;
    PenBacklog pen_backlog;
    platform::WakeSignal capture_wake;
    platform::WakeSignal close_wake;

    // Caller holds mutex.
    bool SomeoneWaits() const;
    bool IsCurrent(uint64_t generation) const;
    void UpdateWakes();
};

// Holds the link for one scope, as a command (Pay_Open and the capture's
// start included) or as a close.
class LinkTurn {
public:
    enum class Kind { Command, Close };
    LinkTurn(LinkArbiter& link_arbiter, Kind kind) : arbiter(link_arbiter) {
        if (kind == Kind::Close) {
            arbiter.AcquireForClose();
        } else {
            arbiter.AcquireForCommand();
        }
    }
    ~LinkTurn() { arbiter.Release(); }
    LinkTurn(const LinkTurn&) = delete;
    LinkTurn& operator=(const LinkTurn&) = delete;

private:
    LinkArbiter& arbiter;
};

}  // namespace tavro
