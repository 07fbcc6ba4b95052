#pragma once

// Hands the link from thread to thread during the capture's life: the
// turns (turn_queue.h), the capture's life (capture_life.h) and the pen data
// that commands meet during a capture (capture/pen_backlog.h) change
// together, under one lock, and whoever waits on one of them is woken by
// this. Whoever starts to wait for the link sets the capture wake signal,
// which cuts the loop's read short; a close also sets the close wake
// signal, which cuts a command's exchange short. Only the holder of the
// link changes who holds it next.
//
// A loop whose capture ended reads no more: it delivers the pen data that
// commands met during its capture, then returns, and a new capture begins
// only after that.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "api/annotated_mutex.h"
#include "api/capture_life.h"
#include "api/thread_safety.h"
#include "api/turn_queue.h"
#include "capture/pen_backlog.h"
#include "platform/wake_signal.h"
#include "transport/link.h"

namespace tavro {

// The link itself is the capability the analysis checks: a holder of the
// link is a LinkTurn in scope, or the functions it calls.
class CAPABILITY("link") LinkArbiter final : public PenDataSink {
public:
    void AcquireForCommand() ACQUIRE();
    void AcquireForClose() ACQUIRE();
    void Release() RELEASE();

    // The generation of the capture whose loop runs, also one that has
    // ended and still delivers; 0 when no loop runs. A start that waited
    // behind another start finds it so.
    uint64_t RunningLoop() const REQUIRES(this);
    // The pad accepted the start: the capture begins on the calling thread.
    // Returns its generation.
    uint64_t BeginCapture() REQUIRES(this);
    // Ends the running capture, if any: its loop reads no more. Who may end
    // a capture, and when:
    // - ExitCapture (Driver::RunCommand), and a start that finds a capture
    //   running (Driver::StartOnPad), once the exit's exchange is over,
    //   whatever the pad answered, in the exit's turn;
    // - Close, before it waits for the link and again once it holds it, for
    //   a start that began meanwhile;
    // - StartCapture's loop, when it returns or throws.
    void EndCapture();
    // Waits until the loop of generation's capture returned: StartOnPad,
    // before the pad is told to start the next. A loop of a later capture is
    // not waited for.
    void WaitForLoopOf(uint64_t generation);
    // Whether a capture runs; for a holder of the link, the whole turn long.
    // The flag it reads needs no lock.
    bool CaptureActive() const NO_THREAD_SAFETY_ANALYSIS { return capture.Active(); }
    // Whether the calling thread runs a capture loop (it is inside the
    // capture's callback).
    bool OnLoopThread() const;
    void LoopFinished();

    // The loop's turn for one read, which a LinkTurn then takes over; false
    // when there is none to take: pen data that commands met waits to be
    // delivered, or the capture of generation has ended (CaptureCurrent).
    bool AcquireForCapture(uint64_t generation) TRY_ACQUIRE(true);
    bool CaptureCurrent(uint64_t generation) const;
    // The loop of an ended capture: waits until no command that met the
    // capture holds the link, so that all its pen data is kept.
    void WaitForCommandsOf(uint64_t generation);
    // Waits up to duration, or until someone wants the link or the capture
    // ends. The loop holds no turn meanwhile, so nobody waits for the pause.
    void PauseCapture(uint64_t generation, std::chrono::milliseconds duration);

    // Pen data met by an exchange during a capture.
    void Keep(const uint8_t* data, int length) override;
    // Moves the oldest piece of kept pen data into destination (room for
    // MAX_PEN_MESSAGE bytes); its length, 0 when none is kept.
    int TakePenData(uint8_t* destination);
    // Pen data dropped because the loop's callback lagged too far behind.
    uint64_t DroppedPenBytes() const;

    const platform::WakeSignal& CaptureWake() const { return capture_wake; }
    const platform::WakeSignal& CloseWake() const { return close_wake; }

private:
    mutable Mutex mutex;
    std::condition_variable changed;
    TurnQueue turns GUARDED_BY(mutex);
    CaptureLife capture GUARDED_BY(mutex);
    PenBacklog pen_backlog GUARDED_BY(mutex);
    platform::WakeSignal capture_wake;
    platform::WakeSignal close_wake;

    void UpdateWakes() REQUIRES(mutex);
};

// Holds the link for one scope: as a command (Pay_Open and the capture's
// start included), as a close, or for one read of the capture loop.
class SCOPED_CAPABILITY LinkTurn {
public:
    enum class Kind { Command, Close };
    LinkTurn(LinkArbiter& link_arbiter, Kind kind) ACQUIRE(link_arbiter) : arbiter(link_arbiter) {
        if (kind == Kind::Close) {
            link_arbiter.AcquireForClose();
        } else {
            link_arbiter.AcquireForCommand();
        }
    }
    // Takes over the turn that AcquireForCapture gave the capture loop.
    LinkTurn(LinkArbiter& link_arbiter, std::adopt_lock_t) REQUIRES(link_arbiter) : arbiter(link_arbiter) {}
    ~LinkTurn() RELEASE() { arbiter.Release(); }
    LinkTurn(const LinkTurn&) = delete;
    LinkTurn& operator=(const LinkTurn&) = delete;

private:
    LinkArbiter& arbiter;
};

}  // namespace tavro
