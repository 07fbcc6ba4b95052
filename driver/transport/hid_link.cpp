#include "transport/hid_link.h"

#include <algorithm>

#include "protocol/commands.h"
#include "protocol/frame.h"
#include "transport/exchange_trace.h"
#include "transport/reply_timing.h"

namespace tavro {

using platform::IoResult;
using platform::IoStatus;

namespace {

// Messages longer than a pen message are neither pen data nor kept.
void KeepPenMessage(PenDataSink* pen_data, const uint8_t* message, int length) {
    if (pen_data != nullptr && length > 0 && length <= MAX_PEN_MESSAGE) {
        pen_data->Keep(message, length);
    }
}

}  // namespace

IoStatus HidLink::Open(uint32_t vendor_id, uint32_t product_id) {
    // A reply overdue from this pad may still come after a close and an
    // open; one from another device cannot.
    if (vendor_id != channel.VendorId() || product_id != channel.ProductId()) {
        reply_overdue = false;
        replied = false;
    }
    device_failed = false;
    return channel.Open(vendor_id, product_id);
}

IoResult HidLink::Exchange(const uint8_t* frame, int length, uint8_t* reply, int capacity, ExchangeKind kind,
                           PenDataSink& pen_data, const platform::WakeSignal& cancel) {
    const bool capturing = kind == ExchangeKind::DuringCapture;
    PenDataSink* pen_sink = capturing ? &pen_data : nullptr;
    IoStatus status = OpenForExchange(capturing);
    if (status == IoStatus::Completed) {
        status = DrainBeforeCommand(pen_sink, cancel);
    }
    if (status == IoStatus::Completed) {
        status = channel.WriteFrame(frame, length);
    }
    if (status != IoStatus::Completed) {
        TraceFrameNotWritten(Name(), status);
        return {status, 0};
    }
    TraceFrameWritten(Name(), frame, length);
    const IoResult gathered = GatherReply(reply, capacity, pen_sink, cancel);
    TraceExchangeEnd(Name(), gathered, reply, IsFrameMessage);
    return gathered;
}

IoStatus HidLink::OpenForExchange(bool capturing) {
    if (capturing && channel.IsOpen() && !device_failed) {
        return IoStatus::Completed;
    }
    device_failed = false;
    return channel.Open(channel.VendorId(), channel.ProductId());
}

// Reads a message and notes a device that went away, so that the next
// exchange opens the pad afresh.
IoResult HidLink::ReadMessage(uint8_t* destination, int capacity, MessageWait wait, const platform::WakeSignal& wake) {
    const IoResult read = channel.ReadMessage(destination, capacity, wait, &wake);
    if (read.status == IoStatus::Failed) {
        device_failed = true;
    }
    return read;
}

IoStatus HidLink::DrainBeforeCommand(PenDataSink* pen_data, const platform::WakeSignal& cancel) {
    LateReplyDrain drain(reply_overdue, DrainEarliestEnd());
    uint8_t message[REPLY_BUFFER_SIZE];
    for (;;) {
        const IoResult read = ReadMessage(message, REPLY_BUFFER_SIZE,
                                          {MillisecondsUntil(drain.Until()), HID_NEXT_REPORT_TIMEOUT_MS}, cancel);
        if (cancel.IsSet()) {
            return IoStatus::Woken;
        }
        if (read.status == IoStatus::Failed) {
            break;
        }
        const int count = read.count;
        // A whole frame here is a reply that came too late.
        if (count > 0 && !IsWellFormedFrameMessage(message, count)) {
            KeepPenMessage(pen_data, message, count);
        } else if (count > 0) {
            TraceLateReply(Name(), message, count);
        }
        if (count > 0 && pen_data == nullptr) {
            drain.BytesArrived();
        }
        if (count == 0 && drain.Over()) {
            break;
        }
    }
    reply_overdue = false;
    return IoStatus::Completed;
}

LinkClock::time_point HidLink::DrainEarliestEnd() const {
    LinkClock::time_point end = LinkClock::now();
    if (replied) {
        end = std::max(end, last_reply + HID_REPLY_COPY_WINDOW);
    }
    // A reply given up before its window ran out, by a cancel or a close,
    // may come as late as one given up at the window's end.
    if (reply_overdue) {
        end = std::max(end, overdue_reply_window_end + LATE_REPLY_DRAIN);
    }
    return end;
}

IoResult HidLink::GatherReply(uint8_t* reply, int capacity, PenDataSink* pen_data, const platform::WakeSignal& cancel) {
    const LinkClock::time_point deadline = LinkClock::now() + REPLY_WINDOW;
    for (;;) {
        const int left = MillisecondsUntil(deadline);
        if (left == 0) {
            reply_overdue = true;
            overdue_reply_window_end = deadline;
            return {IoStatus::TimedOut, 0};
        }
        const IoResult read = ReadMessage(reply, capacity, {left, HID_NEXT_REPORT_TIMEOUT_MS}, cancel);
        if (read.status == IoStatus::Failed) {
            return {IoStatus::Failed, 0};
        }
        if (cancel.IsSet() && read.count == 0) {
            reply_overdue = true;
            overdue_reply_window_end = deadline;
            return {IoStatus::Woken, 0};
        }
        // A reply whose last report never came is no reply: its first report
        // alone could pass for an accepted one, with its text cut short.
        if (read.status == IoStatus::Completed && IsFrameMessage(reply, read.count)) {
            replied = true;
            last_reply = LinkClock::now();
            return read;
        }
        KeepPenMessage(pen_data, reply, read.count);
    }
}

// Messages keep their bounds: each read takes one, however many bytes it
// holds.
IoResult HidLink::ReadPenData(uint8_t* destination, int capacity, int /*completing_bytes*/,
                              const platform::WakeSignal& wake, bool wait_for_data) {
    const MessageWait wait{wait_for_data ? HID_PEN_TIMEOUT_MS : 0, HID_NEXT_REPORT_TIMEOUT_MS};
    const IoResult read = ReadMessage(destination, capacity, wait, wake);
    // A reply that came after its command gave up on it is not pen data.
    if (IsWellFormedFrameMessage(destination, read.count)) {
        TraceLateReply(Name(), destination, read.count);
        return {read.status, 0};
    }
    return read;
}

void HidLink::Close() { channel.Close(); }

}  // namespace tavro
