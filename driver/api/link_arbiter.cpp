#include "api/link_arbiter.h"

#include "api/driver_state.h"

namespace tavro {
namespace {

// Never destroyed: a capture thread may still wait on it while the process
// exits, and destroying a condition variable that has waiters blocks.
union LinkArbiterStorage {
    LinkArbiter value;
    LinkArbiterStorage() : value() {}
    ~LinkArbiterStorage() {}
};
LinkArbiterStorage link_arbiter_storage;

}  // namespace

LinkArbiter& TheLinkArbiter() { return link_arbiter_storage.value; }

void LinkArbiter::AcquireForCommand() {
    std::unique_lock<std::mutex> lock(mutex);
    const uint64_t ticket = next_ticket++;
    UpdateWake();
    changed.wait(lock, [&] { return holder == Holder::Nobody && closes_waiting == 0 && serving_ticket == ticket; });
    holder = Holder::Command;
}

void LinkArbiter::AcquireForClose() {
    std::unique_lock<std::mutex> lock(mutex);
    ++closes_waiting;
    UpdateWake();
    changed.wait(lock, [&] { return holder == Holder::Nobody; });
    --closes_waiting;
    holder = Holder::Close;
}

bool LinkArbiter::AcquireForCapture(const PenBacklog& pen_data) {
    std::unique_lock<std::mutex> lock(mutex);
    DriverState& state = Driver();
    changed.wait(lock, [&] {
        return state.capture_active.load() == 0 || !pen_data.Empty() ||
               (holder == Holder::Nobody && !SomeoneWaits());
    });
    if (state.capture_active.load() == 0 || !pen_data.Empty()) {
        return false;
    }
    holder = Holder::Capture;
    return true;
}

void LinkArbiter::Release() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (holder == Holder::Command) {
            ++serving_ticket;
        }
        holder = Holder::Nobody;
        UpdateWake();
    }
    changed.notify_all();
}

void LinkArbiter::SetCaptureActive(bool active) {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        Driver().capture_active.store(active ? 1 : 0);
    }
    changed.notify_all();
}

void LinkArbiter::PauseCapture(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, duration, [&] { return SomeoneWaits() || Driver().capture_active.load() == 0; });
}

bool LinkArbiter::SomeoneWaits() const { return next_ticket != serving_ticket || closes_waiting > 0; }

void LinkArbiter::UpdateWake() {
    if (SomeoneWaits()) {
        capture_wake.Set();
    } else {
        capture_wake.Clear();
    }
}

}  // namespace tavro
