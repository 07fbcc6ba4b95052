// The wake signal on Windows: a manual-reset event, which a reader waits on
// beside its overlapped I/O with WaitForMultipleObjects.

#include <windows.h>

#include "platform/wake_signal.h"

namespace platform {

namespace {

HANDLE EventOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

WakeSignal::WakeSignal() : handle(reinterpret_cast<intptr_t>(CreateEventA(nullptr, TRUE, FALSE, nullptr))) {}

WakeSignal::~WakeSignal() {
    if (handle != 0) {
        CloseHandle(EventOf(handle));
    }
}

void WakeSignal::Set() {
    set.store(true);
    SetEvent(EventOf(handle));
}

void WakeSignal::Clear() {
    set.store(false);
    ResetEvent(EventOf(handle));
}

}  // namespace platform
