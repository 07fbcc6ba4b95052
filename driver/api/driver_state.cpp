#include "api/driver_state.h"

namespace tavro {
namespace {

DriverState driver_state;
HidTransport hid_transport;
SerialTransport serial_transport;
// Never destroyed: a capture thread may still wait on it while the process
// exits, and destroying a condition variable that has waiters blocks.
union LinkAccessStorage {
    LinkAccess value;
    LinkAccessStorage() : value() {}
    ~LinkAccessStorage() {}
};
LinkAccessStorage link_access_storage;
LinkAccess& link_access = link_access_storage.value;

}  // namespace

DriverState& Driver() { return driver_state; }
HidTransport& TheHidTransport() { return hid_transport; }
SerialTransport& TheSerialTransport() { return serial_transport; }
LinkAccess& TheLinkAccess() { return link_access; }

bool LinkAccess::Acquire() {
    std::unique_lock<std::mutex> lock(signal_mutex);
    if (!link_released.wait_for(lock, MAX_WAIT, [this] { return !link_busy; })) {
        return false;
    }
    link_busy = true;
    return true;
}

void LinkAccess::Release() {
    {
        std::lock_guard<std::mutex> lock(signal_mutex);
        link_busy = false;
    }
    link_released.notify_all();
}

void LinkAccess::SetCommandPending(bool pending) {
    driver_state.command_pending.store(pending ? 1 : 0);
    Notify();
}

void LinkAccess::SetCaptureActive(bool active) {
    driver_state.capture_active.store(active ? 1 : 0);
    Notify();
}

void LinkAccess::Notify() {
    // Taking the lock orders the store before a waiter's test of the flags,
    // so a wake-up cannot be lost between its test and its wait.
    { std::lock_guard<std::mutex> lock(signal_mutex); }
    flags_changed.notify_all();
}

void LinkAccess::WaitUntilReadable() {
    std::unique_lock<std::mutex> lock(signal_mutex);
    flags_changed.wait(lock, [] {
        return driver_state.command_pending.load() == 0 || driver_state.capture_active.load() == 0;
    });
}

}  // namespace tavro
