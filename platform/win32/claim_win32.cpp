// The claim on Windows: the named auto-reset event that every holder of the
// pad takes, and beside it a named pipe that only a live holder owns.
//
// The event alone does not drop the claim when its holder is killed: it
// stays unsignalled for as long as any other process has it open, and a
// process retrying its open always has. So a claimant first creates the
// pipe's single instance, which the system removes with its last handle,
// however the process ends, and which belongs to the process rather than
// to a thread (as a mutex would). Only the pipe's owner opens the event;
// with no other holder alive it finds the event gone or signalled.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/claim.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD EVENT_ACCESS = SYNCHRONIZE | EVENT_MODIFY_STATE;
constexpr DWORD CLAIM_RETRY_PAUSE_MS = 5;
// The longest single wait on the event; a longer time-out looks again.
constexpr DWORD EVENT_WAIT_SLICE_MS = 200;
constexpr const char* PIPE_PREFIX = "\\\\.\\pipe\\";

// What a held claim keeps; ProcessClaim's handle points to it.
struct HeldClaim {
    HANDLE event;
    HANDLE holder_pipe;
};

// The one instance of the holder's pipe, or nullptr while another process
// owns it (or it cannot be made).
HANDLE CreateHolderPipe(const std::string& pipe_name) {
    const HANDLE pipe = CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                         PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 0, 0, nullptr);
    return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
}

bool OwnedElsewhere(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY; }

// Milliseconds left until deadline, rounded up, at most one slice; 0 once
// the deadline has passed.
DWORD NextEventWait(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
        return 0;
    }
    return static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(left.count(), EVENT_WAIT_SLICE_MS));
}

// Takes the event as every holder does: opened, or made signalled when no
// process has it, then waited on.
HANDLE TakeEvent(const char* name, DWORD timeout_ms) {
    HANDLE event = OpenEventA(EVENT_ACCESS, FALSE, name);
    if (event == nullptr) {
        event = CreateEventA(nullptr, FALSE, TRUE, name);
    }
    if (event == nullptr) {
        return nullptr;
    }
    if (WaitForSingleObject(event, timeout_ms) == WAIT_OBJECT_0) {
        return event;
    }
    CloseHandle(event);
    return nullptr;
}

}  // namespace

ProcessClaim::~ProcessClaim() { Release(); }

bool ProcessClaim::Acquire(const char* name, int timeout_ms) {
    if (Held()) {
        return true;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    const std::string pipe_name = std::string(PIPE_PREFIX) + name;
    HANDLE pipe = CreateHolderPipe(pipe_name);
    while (pipe == nullptr) {
        if (!OwnedElsewhere(GetLastError()) || Clock::now() >= deadline) {
            return false;
        }
        Sleep(CLAIM_RETRY_PAUSE_MS);
        pipe = CreateHolderPipe(pipe_name);
    }
    // Without a live holder the event is signalled or gone, unless a process
    // that uses the event alone holds it, or the last holder died a moment
    // ago and its handle was still closing: then the look after the next
    // wait, with this process's handle closed, finds the event gone.
    HANDLE event = nullptr;
    do {
        event = TakeEvent(name, NextEventWait(deadline));
    } while (event == nullptr && Clock::now() < deadline);
    if (event == nullptr) {
        CloseHandle(pipe);
        return false;
    }
    handle = reinterpret_cast<std::intptr_t>(new HeldClaim{event, pipe});
    return true;
}

// Signals the event for the next claimant before the pipe goes, so that
// whoever takes the pipe next finds the event free.
void ProcessClaim::Release() {
    if (!Held()) {
        return;
    }
    const HeldClaim* held = reinterpret_cast<HeldClaim*>(handle);
    SetEvent(held->event);
    CloseHandle(held->event);
    CloseHandle(held->holder_pipe);
    delete held;
    handle = NO_CLAIM_HANDLE;
}

bool ProcessClaim::Held() const { return handle != NO_CLAIM_HANDLE; }

}  // namespace platform
