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

void PassOn(PenDataSink* pen_data, const uint8_t* data, int length) {
    if (pen_data != nullptr && length > 0) {
        pen_data->Keep(data, length);
    }
}

// Drops the first count bytes of buffer, which holds gathered bytes.
void DropFront(uint8_t* buffer, int& gathered, int count) {
    std::memmove(buffer, buffer + count, static_cast<size_t>(gathered - count));
    gathered -= count;
}

// Moves the frame found in buffer to its front; what lies around it is pen
// data during a capture.
int TakeFrame(uint8_t* buffer, int gathered, const FrameSearch& frame, PenDataSink* pen_data) {
    const int frame_end = frame.start + frame.length;
    PassOn(pen_data, buffer, frame.start);
    PassOn(pen_data, buffer + frame_end, gathered - frame_end);
    std::memmove(buffer, buffer + frame.start, static_cast<size_t>(frame.length));
    return frame.length;
}

// How a gather ends without a well-formed frame. Outside a capture the bytes
// gathered may be the reply (count); during one they are pen data, and
// there is no reply.
IoResult EndWithoutFrame(const uint8_t* buffer, int gathered, IoResult outside_capture, PenDataSink* pen_data) {
    if (pen_data == nullptr) {
        return outside_capture;
    }
    PassOn(pen_data, buffer, gathered);
    return {outside_capture.status, 0};
}

}  // namespace

IoResult GatherSerialReply(SerialByteChannel& channel, uint8_t* buffer, int capacity, const ReplyDeadlines& deadlines,
                           PenDataSink* pen_data, const platform::WakeSignal& cancel) {
    int gathered = 0;
    bool first_read = true;
    for (;;) {
        const FrameSearch search = FindFrame(buffer, gathered, capacity);
        if (search.length > 0) {
            return {IoStatus::Completed, TakeFrame(buffer, gathered, search, pen_data)};
        }
        // During a capture, what cannot begin the reply is pen data.
        if (pen_data != nullptr && search.start > 0) {
            PassOn(pen_data, buffer, search.start);
            DropFront(buffer, gathered, search.start);
        }
        if (gathered == capacity) {
            return {IoStatus::Completed, gathered};
        }
        const bool begun = gathered > 0;
        const LinkClock::time_point now = LinkClock::now();
        const LinkClock::time_point deadline = begun ? deadlines.whole : deadlines.first_byte;
        // A reply the deadline cut short is no reply: its first bytes alone
        // could pass for an accepted one, with its text cut short.
        if (now >= deadline) {
            return EndWithoutFrame(buffer, gathered, {IoStatus::TimedOut, 0}, pen_data);
        }
        int total_ms = MillisecondsUntil(deadline);
        if (begun) {
            total_ms = std::min(total_ms, static_cast<int>(REPLY_QUIET_END.count()));
        }
        // Ask for no more than the reply still needs, so that the read ends
        // with its last byte; during a capture, the pen data around it goes
        // on as it arrives.
        const int room = capacity - gathered;
        const IoResult read = pen_data != nullptr
                                  ? channel.ReadArrived(buffer + gathered, 1, std::min(search.missing, room),
                                                        REPLY_BYTE_GAP_MS, total_ms, &cancel)
                                  : channel.Read(buffer + gathered, std::min(search.missing, room),
                                                 {REPLY_BYTE_GAP_MS, total_ms}, &cancel);
        if (read.status == IoStatus::Failed) {
            return EndWithoutFrame(buffer, gathered, {IoStatus::Failed, 0}, pen_data);
        }
        const int n = read.count;
        if (n == 0) {
            // So is one that a close or a cancel cut short.
            if (cancel.IsSet()) {
                return EndWithoutFrame(buffer, gathered, {IoStatus::Woken, 0}, pen_data);
            }
            // Outside a capture, bytes came and the line went quiet: they are
            // the reply. During one a pause in the pen data is no reply: the
            // reply frame may still come.
            if (begun && pen_data == nullptr && LinkClock::now() < deadlines.whole) {
                return {IoStatus::Completed, gathered};
            }
            continue;
        }
        // A lone first byte (a bare acknowledgement) answers at once.
        if (pen_data == nullptr && first_read && n == 1 && buffer[0] != FRAME_END) {
            return {IoStatus::Completed, 1};
        }
        first_read = false;
        gathered += n;
    }
}

int RouteStrayBytes(uint8_t* held, int count, PenDataSink* pen_data) {
    for (;;) {
        const FrameSearch search = FindFrame(held, count, REPLY_BUFFER_SIZE);
        PassOn(pen_data, held, search.start);
        if (search.length == 0) {
            DropFront(held, count, search.start);
            return count;
        }
        DropFront(held, count, search.start + search.length);
    }
}

}  // namespace tavro
