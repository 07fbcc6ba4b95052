#pragma once

// The trace lines of the links' exchanges, one call at each place the
// links write a command, take a reply, give up on one or drop a late one.

#include <cstdint>

#include "platform/io_result.h"
#include "trace/trace.h"

namespace tavro {

inline void TraceFrameWritten(const char* link, const uint8_t* frame, int length) {
    trace::Bytes(trace::Level::Frames, link, "frame-written", frame, length);
}

inline const char* IoStatusName(platform::IoStatus status) {
    switch (status) {
        case platform::IoStatus::Completed:
            return "completed";
        case platform::IoStatus::TimedOut:
            return "timed-out";
        case platform::IoStatus::Woken:
            return "cut-short";
        case platform::IoStatus::Failed:
            return "failed";
    }
    return "?";
}

// A command frame that did not go out: the pad is gone or the write timed
// out (failures), or a close cut the wait before it short.
inline void TraceFrameNotWritten(const char* link, platform::IoStatus status) {
    const trace::Level level = status == platform::IoStatus::Woken ? trace::Level::Info : trace::Level::Error;
    trace::Event(level, link, "frame-not-written", {{"status", 0, IoStatusName(status)}});
}

// How an exchange ended: the reply in hex when is_frame finds it a frame
// (what is no frame may be pen data), a time-out, a cancel or a failed link.
inline void TraceExchangeEnd(const char* link, const platform::IoResult& result, const uint8_t* reply,
                             bool (*is_frame)(const uint8_t* bytes, int length)) {
    if (!trace::On(trace::Level::Error)) {
        return;
    }
    switch (result.status) {
        case platform::IoStatus::Completed:
            trace::Reply(link, "reply-read", reply, result.count, is_frame(reply, result.count));
            break;
        case platform::IoStatus::TimedOut:
            trace::Event(trace::Level::Info, link, "reply-timed-out");
            break;
        case platform::IoStatus::Woken:
            trace::Event(trace::Level::Info, link, "exchange-cut-short");
            break;
        case platform::IoStatus::Failed:
            trace::Event(trace::Level::Error, link, "link-failed");
            break;
    }
}

// A reply frame that came after its command gave up on it, dropped: counted
// at Level::Info, in hex from Level::Frames.
inline void TraceLateReply(const char* link, const uint8_t* frame, int length) {
    if (trace::On(trace::Level::Frames)) {
        trace::Bytes(trace::Level::Frames, link, "late-reply-dropped", frame, length);
    } else {
        trace::Event(trace::Level::Info, link, "late-reply-dropped", {{"bytes", static_cast<uint64_t>(length)}});
    }
}

}  // namespace tavro
