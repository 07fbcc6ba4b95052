#include "transport/serial_reply.h"

#include <algorithm>
#include <cstring>

#include "protocol/commands.h"
#include "protocol/frame.h"

namespace tavro {

using platform::IoResult;
using platform::IoStatus;

namespace {

// A reply's bytes follow each other; a gap this long within one is a pause
// of the pad's, not its end.
constexpr int REPLY_BYTE_GAP_MS = platform::READ_INTERVAL_TIMEOUT_MS;

// Drops the first count bytes of buffer, which holds gathered bytes.
void DropFront(uint8_t* buffer, int& gathered, int count) {
    std::memmove(buffer, buffer + count, static_cast<size_t>(gathered - count));
    gathered -= count;
}

// Moves the frame found in buffer to its front.
int TakeFrame(uint8_t* buffer, const FrameSearch& frame) {
    std::memmove(buffer, buffer + frame.start, static_cast<size_t>(frame.length));
    return frame.length;
}

}  // namespace

IoResult GatherSerialReply(SerialByteChannel& channel, uint8_t* buffer, int capacity, const ReplyDeadlines& deadlines,
                           const platform::WakeSignal& cancel) {
    int gathered = 0;
    bool first_read = true;
    for (;;) {
        const FrameSearch search = FindFrame(buffer, gathered, capacity);
        if (search.length > 0) {
            return {IoStatus::Completed, TakeFrame(buffer, search)};
        }
        if (gathered == capacity) {
            return {IoStatus::Completed, gathered};
        }
        const bool begun = gathered > 0;
        const LinkClock::time_point deadline = begun ? deadlines.whole : deadlines.first_byte;
        // A reply the deadline cut short is no reply: its first bytes alone
        // could pass for an accepted one, with its text cut short.
        if (LinkClock::now() >= deadline) {
            return {IoStatus::TimedOut, 0};
        }
        int total_ms = MillisecondsUntil(deadline);
        if (begun) {
            total_ms = std::min(total_ms, static_cast<int>(REPLY_QUIET_END.count()));
        }
        // Ask for no more than the reply still needs, so that the read ends
        // with its last byte.
        const int room = capacity - gathered;
        const IoResult read =
            channel.Read(buffer + gathered, std::min(search.missing, room), {REPLY_BYTE_GAP_MS, total_ms}, &cancel);
        if (read.status == IoStatus::Failed) {
            return {IoStatus::Failed, 0};
        }
        const int n = read.count;
        if (n == 0) {
            // So is one that a close or a cancel cut short.
            if (cancel.IsSet()) {
                return {IoStatus::Woken, 0};
            }
            // Bytes came and the line went quiet: they are the reply.
            if (begun && LinkClock::now() < deadlines.whole) {
                return {IoStatus::Completed, gathered};
            }
            continue;
        }
        // A lone first byte (a bare acknowledgement) answers at once.
        if (first_read && n == 1 && buffer[0] != FRAME_END) {
            return {IoStatus::Completed, 1};
        }
        first_read = false;
        gathered += n;
    }
}

int DropStrayBytes(uint8_t* held, int count) {
    for (;;) {
        const FrameSearch search = FindFrame(held, count, REPLY_BUFFER_SIZE);
        if (search.length == 0) {
            DropFront(held, count, search.start);
            return count;
        }
        DropFront(held, count, search.start + search.length);
    }
}

}  // namespace tavro
