// The claim on Windows: a named pipe of one instance that only a live
// holder owns, and beside it the named auto-reset event that every holder
// of the pad takes.
//
// The pipe decides: the system removes it with its last handle, however
// the process ends, and it belongs to the process rather than to a thread
// (as a mutex would). Its owner holds the claim whatever state the event is
// in, since any process may open the event and keep it unsignalled (a
// killed holder's event stays so for as long as another process has it
// open, and one made unsignalled before any holder would block everyone).
// The owner takes the event when it is free, so that a process using the
// event alone sees the pad in use, and signals it on release.

#include <windows.h>

#include <chrono>
#include <string>

#include "platform/claim.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD EVENT_ACCESS = SYNCHRONIZE | EVENT_MODIFY_STATE;
constexpr DWORD CLAIM_RETRY_PAUSE_MS = 5;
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

// The event, opened, or made signalled when no process has it, then taken
// when it is free; nullptr when it can be neither opened nor made (another
// process made it with rights that leave this one out), which the pipe's
// owner does without.
HANDLE TakeEventIfFree(const char* name) {
    HANDLE event = OpenEventA(EVENT_ACCESS, FALSE, name);
    if (event == nullptr) {
        event = CreateEventA(nullptr, FALSE, TRUE, name);
    }
    if (event != nullptr) {
        WaitForSingleObject(event, 0);
    }
    return event;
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
    handle = reinterpret_cast<std::intptr_t>(new HeldClaim{TakeEventIfFree(name), pipe});
    return true;
}

// Signals the event for the next claimant before the pipe goes, so that
// whoever takes the pipe next finds the event free.
void ProcessClaim::Release() {
    if (!Held()) {
        return;
    }
    const HeldClaim* held = reinterpret_cast<HeldClaim*>(handle);
    if (held->event != nullptr) {
        SetEvent(held->event);
        CloseHandle(held->event);
    }
    CloseHandle(held->holder_pipe);
    delete held;
    handle = NO_CLAIM_HANDLE;
}

bool ProcessClaim::Held() const { return handle != NO_CLAIM_HANDLE; }

}  // namespace platform
