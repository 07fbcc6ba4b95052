#pragma once

// A named claim that at most one process of the machine holds at a time. The
// system drops it when the holding process ends, however it ends.

#include <cstdint>

namespace platform {

class ProcessClaim {
public:
    ProcessClaim() = default;
    ~ProcessClaim();
    ProcessClaim(const ProcessClaim&) = delete;
    ProcessClaim& operator=(const ProcessClaim&) = delete;

    // Takes the claim called name, waiting up to timeout_ms while another
    // process holds it. True when this object holds it afterwards.
    bool Acquire(const char* name, int timeout_ms);
    // Gives the claim up; nothing happens when it is not held.
    void Release();
    bool Held() const;

private:
    // The operating system's object that holds the claim, or NO_CLAIM_HANDLE.
    static constexpr std::intptr_t NO_CLAIM_HANDLE = -1;
    std::intptr_t handle = NO_CLAIM_HANDLE;
};

}  // namespace platform
