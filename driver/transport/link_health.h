#pragma once

// Whether the open link's last read or exchange failed, for a host that
// polls it: the capture loop rides out a failure, as the pad may come back,
// so nothing else tells the host that the pad is gone.

#include <atomic>

#include "platform/io_result.h"

namespace tavro {

class LinkHealth {
public:
    // A failure says the link is gone and anything that came says it is
    // back; a time-out or a wake-up says nothing.
    void Note(platform::IoResult result) {
        if (result.status == platform::IoStatus::Failed) {
            failed.store(true);
        } else if (result.count > 0) {
            failed.store(false);
        }
    }
    // A freshly opened link has not failed.
    void Reset() { failed.store(false); }
    bool Failed() const { return failed.load(); }

private:
    std::atomic<bool> failed{false};
};

}  // namespace tavro
