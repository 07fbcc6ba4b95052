#pragma once

// How long the pad may take to answer, and how the links pace commands.

#include <algorithm>
#include <chrono>

namespace tavro {

using LinkClock = std::chrono::steady_clock;

// Whole milliseconds from now until deadline, rounded up; 0 once it passed.
inline int MillisecondsUntil(LinkClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - LinkClock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 1 << 30));
}

// A reply of which nothing has arrived this long after its command was
// written is not coming: the pad's 300 ms to answer and 200 ms of reading.
inline constexpr std::chrono::milliseconds REPLY_WINDOW{500};
// The same for the serial open's handshake: 100 ms to answer and 200 ms.
inline constexpr std::chrono::milliseconds SERIAL_HANDSHAKE_REPLY_WINDOW{300};
// A reply that has begun but is not yet whole, and the line has gone quiet
// this long, has ended: it is the bytes gathered.
inline constexpr std::chrono::milliseconds REPLY_QUIET_END{200};
// Consecutive command frames reach a serial pad at least this far apart,
// the time it was always given to answer one.
inline constexpr std::chrono::milliseconds SERIAL_COMMAND_SPACING{300};
// After an exchange gave up on its reply, the next one first reads the line
// for this long, so that the late reply is not taken for its own; outside a
// capture the line must also have been quiet that long, within the limit.
inline constexpr std::chrono::milliseconds LATE_REPLY_DRAIN = REPLY_WINDOW;
inline constexpr std::chrono::milliseconds LATE_REPLY_DRAIN_LIMIT{2000};

// Until when an exchange reads what arrives before it writes its command:
// not before earliest, and after a reply that was given up, for
// LATE_REPLY_DRAIN and, while bytes keep arriving, that long after them, up
// to LATE_REPLY_DRAIN_LIMIT from now.
class LateReplyDrain {
public:
    LateReplyDrain(bool reply_overdue, LinkClock::time_point earliest)
        : overdue(reply_overdue), limit(LinkClock::now() + LATE_REPLY_DRAIN_LIMIT), until(earliest) {
        if (overdue) {
            until = std::max(until, LinkClock::now() + LATE_REPLY_DRAIN);
        }
    }
    LinkClock::time_point Until() const { return until; }
    bool Over() const { return LinkClock::now() >= until; }
    // Bytes arrived: an overdue reply may still be on its way.
    void BytesArrived() {
        if (overdue) {
            until = std::min(limit, std::max(until, LinkClock::now() + LATE_REPLY_DRAIN));
        }
    }

private:
    bool overdue;
    LinkClock::time_point limit;
    LinkClock::time_point until;
};

}  // namespace tavro
