#include "api/link_arbiter.h"

namespace tavro {

void LinkArbiter::AcquireForCommand() {
    MutexLock lock(mutex);
    const uint64_t ticket = turns.TakeTicket();
    UpdateWakes();
    // A loop's pause ends while someone wants the link: it may be waiting.
    changed.notify_all();
    lock.Wait(changed, [&]() REQUIRES(mutex) { return turns.CommandMayGo(ticket); });
    turns.GiveToCommand(capture.ActiveGeneration());
}

// Wakes no pause: Driver::Close ends the capture before it asks for the
// link, and EndCapture wakes the loop.
void LinkArbiter::AcquireForClose() {
    MutexLock lock(mutex);
    turns.CloseAsks();
    UpdateWakes();
    lock.Wait(changed, [&]() REQUIRES(mutex) { return turns.Free(); });
    turns.GiveToClose();
}

void LinkArbiter::Release() {
    {
        const MutexLock lock(mutex);
        turns.Release();
        UpdateWakes();
    }
    changed.notify_all();
}

uint64_t LinkArbiter::RunningLoop() const {
    const MutexLock lock(mutex);
    return capture.LoopRunning() ? capture.LoopGeneration() : 0;
}

uint64_t LinkArbiter::BeginCapture() {
    const MutexLock lock(mutex);
    return capture.Begin();
}

void LinkArbiter::EndCapture() {
    {
        const MutexLock lock(mutex);
        capture.End();
    }
    changed.notify_all();
}

void LinkArbiter::WaitForLoopOf(uint64_t generation) {
    MutexLock lock(mutex);
    lock.Wait(changed,
              [&]() REQUIRES(mutex) { return !capture.LoopRunning() || capture.LoopGeneration() != generation; });
}

bool LinkArbiter::OnLoopThread() const {
    const MutexLock lock(mutex);
    return capture.OnLoopThread();
}

void LinkArbiter::LoopFinished() {
    {
        const MutexLock lock(mutex);
        capture.LoopFinished();
    }
    changed.notify_all();
}

bool LinkArbiter::AcquireForCapture(uint64_t generation) {
    MutexLock lock(mutex);
    lock.Wait(changed, [&]() REQUIRES(mutex) {
        return !capture.IsCurrent(generation) || !pen_backlog.Empty() || turns.CaptureMayRead();
    });
    if (!pen_backlog.Empty() || !capture.IsCurrent(generation)) {
        return false;
    }
    turns.GiveToCapture(generation);
    return true;
}

bool LinkArbiter::CaptureCurrent(uint64_t generation) const {
    const MutexLock lock(mutex);
    return capture.IsCurrent(generation);
}

void LinkArbiter::WaitForCommandsOf(uint64_t generation) {
    MutexLock lock(mutex);
    lock.Wait(changed, [&]() REQUIRES(mutex) { return !turns.CommandOfCaptureHolds(generation); });
}

void LinkArbiter::PauseCapture(uint64_t generation, std::chrono::milliseconds duration) {
    MutexLock lock(mutex);
    lock.WaitFor(changed, duration,
                 [&]() REQUIRES(mutex) { return turns.SomeoneWaits() || !capture.IsCurrent(generation); });
}

void LinkArbiter::Keep(const uint8_t* data, int length) {
    {
        const MutexLock lock(mutex);
        pen_backlog.Keep(data, length);
    }
    changed.notify_all();
}

int LinkArbiter::TakePenData(uint8_t* destination) {
    const MutexLock lock(mutex);
    return pen_backlog.Take(destination);
}

uint64_t LinkArbiter::DroppedPenBytes() const {
    const MutexLock lock(mutex);
    return pen_backlog.DroppedBytes();
}

void LinkArbiter::UpdateWakes() {
    if (turns.SomeoneWaits()) {
        capture_wake.Set();
    } else {
        capture_wake.Clear();
    }
    if (turns.CloseWaits()) {
        close_wake.Set();
    } else {
        close_wake.Clear();
    }
}

}  // namespace tavro
