#include "api/link_arbiter.h"

namespace tavro {

void LinkArbiter::AcquireForCommand() {
    std::unique_lock<std::mutex> lock(mutex);
    const uint64_t ticket = turns.TakeTicket();
    UpdateWakes();
    changed.wait(lock, [&] { return turns.CommandMayGo(ticket); });
    turns.GiveToCommand(capture.ActiveGeneration());
}

void LinkArbiter::AcquireForClose() {
    std::unique_lock<std::mutex> lock(mutex);
    turns.CloseAsks();
    UpdateWakes();
    changed.wait(lock, [&] { return turns.Free(); });
    turns.GiveToClose();
}

void LinkArbiter::Release() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        turns.Release();
        UpdateWakes();
    }
    changed.notify_all();
}

bool LinkArbiter::LoopRunning() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return capture.LoopRunning();
}

uint64_t LinkArbiter::BeginCapture() {
    const std::lock_guard<std::mutex> lock(mutex);
    return capture.Begin();
}

void LinkArbiter::EndCapture() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        capture.End();
    }
    changed.notify_all();
}

void LinkArbiter::EndCaptureAndWaitForLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    capture.End();
    changed.notify_all();
    changed.wait(lock, [&] { return !capture.LoopRunning(); });
}

bool LinkArbiter::OnLoopThread() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return capture.OnLoopThread();
}

void LinkArbiter::LoopFinished() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        capture.LoopFinished();
    }
    changed.notify_all();
}

bool LinkArbiter::AcquireForCapture(uint64_t generation) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock,
                 [&] { return !capture.IsCurrent(generation) || !pen_backlog.Empty() || turns.CaptureMayRead(); });
    if (!pen_backlog.Empty() || !capture.IsCurrent(generation)) {
        return false;
    }
    turns.GiveToCapture(generation);
    return true;
}

bool LinkArbiter::CaptureCurrent(uint64_t generation) const {
    const std::lock_guard<std::mutex> lock(mutex);
    return capture.IsCurrent(generation);
}

void LinkArbiter::WaitForCommandsOf(uint64_t generation) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return !turns.CommandOfCaptureHolds(generation); });
}

void LinkArbiter::PauseCapture(uint64_t generation, std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, duration, [&] { return turns.SomeoneWaits() || !capture.IsCurrent(generation); });
}

void LinkArbiter::Keep(const uint8_t* data, int length) {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        pen_backlog.Keep(data, length);
    }
    changed.notify_all();
}

int LinkArbiter::TakePenData(uint8_t* destination) {
    const std::lock_guard<std::mutex> lock(mutex);
    return pen_backlog.Take(destination);
}

uint64_t LinkArbiter::DroppedPenBytes() const {
    const std::lock_guard<std::mutex> lock(mutex);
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
