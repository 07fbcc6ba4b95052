/*
 * Decides which thread may use the link, with one mutex over the shared state and one condition
 * variable for all waiters. Each acquire waits for its own condition and then records the holder;
 * Release clears it and wakes everybody, since the waiters' conditions differ. The capture loop
 * takes turns by generation and drains the kept pen data before it learns that its capture ended.
 * Wake signals are recomputed from the waiting counts whenever a turn is asked for or released.
 */
#include "api/link_arbiter.h"

namespace tavro {

void LinkArbiter::AcquireForCommand() {
    std::unique_lock<std::mutex> lock(mutex);
    const uint64_t ticket = next_ticket++;
    // Must follow the taking of the ticket, which is what makes SomeoneWaits true and so
    // interrupts the loop's read.
    UpdateWakes();
    changed.wait(lock, [&] { return holder == Holder::Nobody && closes_waiting == 0 && serving_ticket == ticket; });
    holder = Holder::Command;
    // Remembers the capture this command met, for WaitForCommandsOf. Generations start at 1, so 0
    // matches none.
    holder_generation = capture_active.load() ? capture_generation : 0;
}

void LinkArbiter::AcquireForClose() {
    std::unique_lock<std::mutex> lock(mutex);
    // Counted before the wait, so that commands already queued stay back when the link comes free.
    ++closes_waiting;
    UpdateWakes();
    changed.wait(lock, [&] { return holder == Holder::Nobody; });
    --closes_waiting;
    holder = Holder::Close;
    holder_generation = 0;
}

void LinkArbiter::Release() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Only commands hold tickets; advancing after a close or a capture read would skip a
        // command still in the queue.
        if (holder == Holder::Command) {
            ++serving_ticket;
        }
        holder = Holder::Nobody;
        holder_generation = 0;
        UpdateWakes();
    }
    changed.notify_all();
}

void LinkArbiter::EndCaptureAndWaitForLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    capture_active.store(false);
    changed.notify_all();
    // Only LoopFinished clears loop_running, so a call from the loop's own thread would wait for
    // itself; OnLoopThread tells that case apart.
    changed.wait(lock, [&] { return !loop_running; });
}

bool LinkArbiter::OnLoopThread() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return loop_running && loop_thread == std::this_thread::get_id();
}

bool LinkArbiter::LoopRunning() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return loop_running;
}

uint64_t LinkArbiter::BeginCapture() {
    const std::lock_guard<std::mutex> lock(mutex);
    ++capture_generation;
    loop_running = true;
    loop_thread = std::this_thread::get_id();
    capture_active.store(true);
    return capture_generation;
}

void LinkArbiter::EndCapture() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        capture_active.store(false);
    }
    changed.notify_all();
}

LinkArbiter::CaptureTurn LinkArbiter::AcquireForCapture(uint64_t generation) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] {
        return !IsCurrent(generation) || !pen_backlog.Empty() || (holder == Holder::Nobody && !SomeoneWaits());
    });
    // Tested before the generation, so an ended capture still gets its kept data. Neither this
    // result nor Ended takes the link, so no Release is due.
    if (!pen_backlog.Empty()) {
        return CaptureTurn::PenDataWaiting;
    }
    if (!IsCurrent(generation)) {
        return CaptureTurn::Ended;
    }
    holder = Holder::Capture;
    holder_generation = generation;
    return CaptureTurn::Held;
}

int LinkArbiter::TakePenData(uint8_t* destination) {
    const std::lock_guard<std::mutex> lock(mutex);
    return pen_backlog.Take(destination);
}

void LinkArbiter::WaitForCommandsOf(uint64_t generation) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return holder != Holder::Command || holder_generation != generation; });
}

void LinkArbiter::LoopFinished() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        loop_running = false;
        loop_thread = std::thread::id();
    }
    changed.notify_all();
}

void LinkArbiter::PauseCapture(uint64_t generation, std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, duration, [&] { return SomeoneWaits() || !IsCurrent(generation); });
}

void LinkArbiter::Keep(const uint8_t* data, int length) {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        pen_backlog.Keep(data, length);
    }
    // Wakes a loop in AcquireForCapture, which can deliver this data while the command still holds
    // the link.
    changed.notify_all();
}

uint64_t LinkArbiter::DroppedPenBytes() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return pen_backlog.DroppedBytes();
}

// The tickets differ while a command waits and also while one holds the link, as serving_ticket
// moves only in Release.
bool LinkArbiter::SomeoneWaits() const { return next_ticket != serving_ticket || closes_waiting > 0; }

bool LinkArbiter::IsCurrent(uint64_t generation) const {
    return capture_active.load() && capture_generation == generation;
}

void LinkArbiter::UpdateWakes() {
    if (SomeoneWaits()) {
        capture_wake.Set();
    } else {
        capture_wake.Clear();
    }
    if (closes_waiting > 0) {
        close_wake.Set();
    } else {
        close_wake.Clear();
    }
}

}  // namespace tavro
