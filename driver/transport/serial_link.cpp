#include "transport/serial_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "capture/pen_decoder.h"
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "transport/exchange_trace.h"
#include "transport/serial_capture_reply.h"
#include "transport/serial_reply.h"

namespace tavro {

using platform::IoResult;
using platform::IoStatus;

namespace {

// A pen data read that brings nothing ends after this, unless woken first.
constexpr int PEN_READ_TOTAL_MS = platform::READ_TOTAL_TIMEOUT_MS;

}  // namespace

IoStatus SerialLink::Open(const char* settings_text, const char* device_path, const LineTiming& line_timing) {
    timing = line_timing;
    char previous_port[SERIAL_SETTINGS_BUFFER_SIZE];
    std::snprintf(previous_port, sizeof previous_port, "%s", channel.PortName());
    // A port that opened before a later step threw is not left held.
    IoStatus opened = IoStatus::Failed;
    try {
        opened = channel.Open(settings_text, device_path);
    } catch (...) {
        channel.Close();
        throw;
    }
    pen_stream.Reset();
    // The last frame and a reply still overdue were another line's.
    if (std::strcmp(previous_port, channel.PortName()) != 0) {
        wrote_command = false;
        reply_overdue = false;
    }
    return opened;
}

IoResult SerialLink::Exchange(const uint8_t* frame, int length, uint8_t* reply, int capacity, ExchangeKind kind,
                              PenDataSink& pen_data, const platform::WakeSignal& cancel) {
    // Outside a capture, bytes that are not the reply are late bytes of an
    // earlier exchange or a pad left streaming; during one they are pen data.
    const bool capturing = kind == ExchangeKind::DuringCapture;
    const IoStatus prepared = capturing ? DrainBeforeCommandInCapture(pen_data, cancel) : DrainBeforeCommand(cancel);
    if (prepared != IoStatus::Completed) {
        TraceFrameNotWritten(Name(), prepared);
        return {prepared, 0};
    }
    const uint64_t write_position = pen_stream.EndPosition();
    // Nothing is waited for after a write that failed.
    const IoResult written = channel.Write(frame, length);
    if (written.status != IoStatus::Completed) {
        TraceFrameNotWritten(Name(), written.status);
        return {written.status, 0};
    }
    TraceFrameWritten(Name(), frame, length);
    wrote_command = true;
    last_write = LinkClock::now();
    const auto window = kind == ExchangeKind::Handshake ? SERIAL_HANDSHAKE_REPLY_WINDOW : REPLY_WINDOW;
    const ReplyDeadlines deadlines{last_write + window, last_write + window + timing.WireTime(capacity)};
    const IoResult gathered = capturing ? GatherCaptureReply(channel, pen_stream, reply, capacity, deadlines,
                                                             write_position, pen_data, cancel)
                                        : GatherSerialReply(channel, reply, capacity, deadlines, cancel);
    TraceExchangeEnd(Name(), gathered, reply, IsWellFormedFrameMessage);
    reply_overdue = gathered.status == IoStatus::TimedOut || gathered.status == IoStatus::Woken;
    return gathered;
}

LinkClock::time_point SerialLink::SpacingEnd() const {
    return wrote_command ? last_write + SERIAL_COMMAND_SPACING : LinkClock::now();
}

IoStatus SerialLink::DrainBeforeCommand(const platform::WakeSignal& cancel) {
    LateReplyDrain drain(reply_overdue, SpacingEnd());
    // What a capture left unread is of no use outside one.
    pen_stream.Reset();
    uint8_t held[REPLY_BUFFER_SIZE];
    int kept = 0;
    for (;;) {
        const IoResult read = channel.ReadArrived(held + kept, 1, REPLY_BUFFER_SIZE - kept,
                                                  timing.QuietMs(PEN_REPORT_SIZE), MillisecondsUntil(drain.Until()),
                                                  &cancel);
        if (cancel.IsSet()) {
            return IoStatus::Woken;
        }
        if (read.count > 0) {
            trace::Event(trace::Level::Info, Name(), "stray-bytes-dropped",
                         {{"bytes", static_cast<uint64_t>(read.count)}});
            kept = DropStrayBytes(held, kept + read.count);
            drain.BytesArrived();
        }
        if (read.status == IoStatus::Failed || drain.Over()) {
            break;
        }
    }
    reply_overdue = false;
    channel.Purge();
    return IoStatus::Completed;
}

IoStatus SerialLink::DrainBeforeCommandInCapture(PenDataSink& pen_data, const platform::WakeSignal& cancel) {
    const LateReplyDrain drain(reply_overdue, SpacingEnd());
    for (;;) {
        // Pen data goes on as it arrives, not once the line goes quiet.
        const IoResult read = ReadIntoStream(pen_stream.Room(), 1, MillisecondsUntil(drain.Until()), cancel);
        if (cancel.IsSet()) {
            return IoStatus::Woken;
        }
        PassStrayBytes(pen_stream, pen_data, Name());
        if (read.status == IoStatus::Failed || drain.Over()) {
            break;
        }
    }
    reply_overdue = false;
    return IoStatus::Completed;
}

IoResult SerialLink::ReadIntoStream(int capacity, int first_count, int wait_ms, const platform::WakeSignal& wake) {
    const IoResult read = channel.ReadArrived(pen_stream.End(), first_count, std::min(capacity, pen_stream.Room()),
                                              timing.QuietMs(PEN_REPORT_SIZE), wait_ms, &wake);
    pen_stream.Appended(read.count);
    return read;
}

// Waits for the bytes that complete a report, or a report's wire time of
// quiet after a byte, then takes what else has already arrived: pen data
// goes on as soon as a report is whole, and a run that arrived at once goes
// on in one piece. A reply frame among it is one nobody waits for.
IoResult SerialLink::ReadPenData(uint8_t* destination, int capacity, int completing_bytes,
                                 const platform::WakeSignal& wake, bool wait_for_data) {
    const int held = TakeStreamPenData(pen_stream, destination, capacity, Name());
    if (held > 0) {
        return {IoStatus::Completed, held};
    }
    const IoResult read = ReadIntoStream(capacity, completing_bytes, wait_for_data ? PEN_READ_TOTAL_MS : 0, wake);
    return {read.status, TakeStreamPenData(pen_stream, destination, capacity, Name())};
}

void SerialLink::Close() { channel.Close(); }

}  // namespace tavro
