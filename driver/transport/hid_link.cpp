#include "transport/hid_link.h"

#include <algorithm>

#include "protocol/commands.h"
#include "protocol/frame.h"
#include "transport/reply_timing.h"

namespace tavro {
namespace {

// Messages longer than a pen message are neither pen data nor kept.
void KeepPenMessage(PenDataSink* pen_data, const uint8_t* message, int length) {
    if (pen_data != nullptr && length > 0 && length <= MAX_PEN_MESSAGE) {
        pen_data->Keep(message, length);
    }
}

}  // namespace

bool HidLink::Open(uint32_t vendor_id, uint32_t product_id) {
    reply_overdue = false;
    return transport.Open(vendor_id, product_id) != 0;
}

int HidLink::Exchange(const uint8_t* frame, int length, uint8_t* reply, int capacity, ExchangeKind kind,
                      PenDataSink& pen_data, const platform::WakeSignal& cancel) {
    const bool capturing = kind == ExchangeKind::DuringCapture;
    PenDataSink* pen_sink = capturing ? &pen_data : nullptr;
    if (!OpenForExchange(capturing) || !PrepareLine(pen_sink, cancel) || transport.WriteFrame(frame, length) == 0) {
        return 0;
    }
    return GatherReply(reply, capacity, pen_sink, cancel);
}

bool HidLink::OpenForExchange(bool capturing) {
    if (capturing && transport.IsOpen() && !transport.LinkFailed()) {
        return true;
    }
    return transport.Open(transport.VendorId(), transport.ProductId()) != 0;
}

bool HidLink::PrepareLine(PenDataSink* pen_data, const platform::WakeSignal& cancel) {
    const LinkClock::time_point start = LinkClock::now();
    const LinkClock::time_point limit = start + LATE_REPLY_DRAIN_LIMIT;
    LinkClock::time_point until = reply_overdue ? start + LATE_REPLY_DRAIN : start;
    uint8_t message[REPLY_BUFFER_SIZE];
    for (;;) {
        const int count =
            transport.ReadMessage(message, REPLY_BUFFER_SIZE, {MillisecondsUntil(until), HID_NEXT_REPORT_TIMEOUT_MS},
                                  &cancel);
        if (cancel.IsSet()) {
            return false;
        }
        if (transport.LinkFailed()) {
            break;
        }
        // A whole frame here is a reply that came too late.
        if (count > 0 && !IsWellFormedFrameMessage(message, count)) {
            KeepPenMessage(pen_data, message, count);
        }
        if (count > 0 && reply_overdue && pen_data == nullptr) {
            until = std::min(limit, std::max(until, LinkClock::now() + LATE_REPLY_DRAIN));
        }
        if (count == 0 && LinkClock::now() >= until) {
            break;
        }
    }
    reply_overdue = false;
    return true;
}

int HidLink::GatherReply(uint8_t* reply, int capacity, PenDataSink* pen_data, const platform::WakeSignal& cancel) {
    const LinkClock::time_point deadline = LinkClock::now() + REPLY_WINDOW;
    for (;;) {
        const int left = MillisecondsUntil(deadline);
        if (left == 0) {
            reply_overdue = true;
            return 0;
        }
        const int count = transport.ReadMessage(reply, capacity, {left, HID_NEXT_REPORT_TIMEOUT_MS}, &cancel);
        if (transport.LinkFailed()) {
            return 0;
        }
        if (cancel.IsSet() && count == 0) {
            reply_overdue = true;
            return 0;
        }
        // A reply whose last report never came is no reply: its first report
        // alone could pass for an accepted one, with its text cut short.
        if (!transport.MessageBrokeOff() && IsFrameMessage(reply, count)) {
            return count;
        }
        KeepPenMessage(pen_data, reply, count);
    }
}

// Messages keep their bounds: each read takes one, however many bytes it
// holds.
PenRead HidLink::ReadPenData(uint8_t* destination, int capacity, int /*completing_bytes*/,
                             const platform::WakeSignal& wake, bool wait_for_data) {
    const MessageWait wait{wait_for_data ? HID_PEN_TIMEOUT_MS : 0, HID_NEXT_REPORT_TIMEOUT_MS};
    int count = transport.ReadMessage(destination, capacity, wait, &wake);
    // A reply that came after its command gave up on it is not pen data.
    if (IsWellFormedFrameMessage(destination, count)) {
        count = 0;
    }
    return {count, transport.LinkFailed()};
}

void HidLink::Close() { transport.Close(); }

}  // namespace tavro
