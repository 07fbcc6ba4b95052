#pragma once

// The HTTP connections waiting for their next request, oldest first: when
// the service is full, the oldest of them is closed to make room, so that
// idle keep-alive connections (a page of another origin can open any number)
// never keep a page from reaching the pad.

#include <cstdint>
#include <functional>
#include <list>
#include <utility>

namespace tavro_serve {

class IdleConnections {
public:
    using Close = std::function<void()>;

    // Returns the ticket that Remove takes.
    uint64_t Add(Close close) {
        entries.emplace_back(++last_ticket, std::move(close));
        return last_ticket;
    }
    void Remove(uint64_t ticket) {
        entries.remove_if([ticket](const Entry& entry) { return entry.first == ticket; });
    }
    // Closes the oldest; false when none waits.
    bool CloseOldest() {
        if (entries.empty()) {
            return false;
        }
        const Close close = std::move(entries.front().second);
        entries.pop_front();
        close();
        return true;
    }

private:
    using Entry = std::pair<uint64_t, Close>;
    std::list<Entry> entries;
    uint64_t last_ticket = 0;
};

}  // namespace tavro_serve
