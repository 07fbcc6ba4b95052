#pragma once

// Hands the link from thread to thread. Commands (and the capture's start
// and Pay_Open) are served one at a time in the order they asked; a close
// goes before waiting commands; the capture loop holds the link for one read
// at a time and only while nobody else waits. Whoever starts to wait sets
// the capture wake signal, which cuts the loop's read short.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "capture/pen_backlog.h"
#include "platform/wake_signal.h"

namespace tavro {

class LinkArbiter {
public:
    void AcquireForCommand();
    void AcquireForClose();
    // False, holding nothing, once the capture is no longer active or while
    // pen_data holds what commands met: the loop delivers that first, also
    // while commands keep the link busy.
    bool AcquireForCapture(const PenBacklog& pen_data);
    void Release();

    // Sets capture_active and wakes a loop waiting for its turn.
    void SetCaptureActive(bool active);
    // Waits up to duration, or until someone wants the link or the capture
    // ends.
    void PauseCapture(std::chrono::milliseconds duration);
    const platform::WakeSignal& CaptureWake() const { return capture_wake; }

private:
    enum class Holder { Nobody, Command, Close, Capture };

    std::mutex mutex;
    std::condition_variable changed;
    Holder holder = Holder::Nobody;
    // Commands take tickets; the one whose ticket is served goes next.
    uint64_t next_ticket = 0;
    uint64_t serving_ticket = 0;
    int closes_waiting = 0;
    platform::WakeSignal capture_wake;

    // Caller holds mutex.
    bool SomeoneWaits() const;
    void UpdateWake();
};

LinkArbiter& TheLinkArbiter();

// Holds the link for one scope, as a command (Pay_Open and the capture's
// start included) or as a close.
class LinkTurn {
public:
    enum class Kind { Command, Close };
    explicit LinkTurn(Kind kind) {
        if (kind == Kind::Close) {
            TheLinkArbiter().AcquireForClose();
        } else {
            TheLinkArbiter().AcquireForCommand();
        }
    }
    ~LinkTurn() { TheLinkArbiter().Release(); }
    LinkTurn(const LinkTurn&) = delete;
    LinkTurn& operator=(const LinkTurn&) = delete;
};

// Holds the link for one capture read; held() is false once the capture
// ended or when pen data waits to be delivered.
class CaptureTurn {
public:
    explicit CaptureTurn(const PenBacklog& pen_data) : acquired(TheLinkArbiter().AcquireForCapture(pen_data)) {}
    ~CaptureTurn() {
        if (acquired) {
            TheLinkArbiter().Release();
        }
    }
    CaptureTurn(const CaptureTurn&) = delete;
    CaptureTurn& operator=(const CaptureTurn&) = delete;
    bool held() const { return acquired; }

private:
    bool acquired;
};

}  // namespace tavro
