#pragma once

// The driver's opt-in trace, for troubleshooting at a till: TAVRO_LOG names
// where lines go (stderr, syslog, a file's path; on Windows also debug) and
// TAVRO_LOG_LEVEL how much (trace_settings.h). Both are read once, at the
// first traced event. Off by default; then each trace call costs one relaxed
// atomic load and a branch: nothing is formatted, no clock is read.
//
// Pen reports hold a signature's coordinates: they are written only at the
// level named for them (Level::Pen), and elsewhere only counted.

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "trace/trace_line.h"
#include "trace/trace_settings.h"

namespace tavro::trace {

namespace detail {

// The level the process traces at; above every level until the settings
// are read, so that the first traced event reads them.
inline constexpr uint8_t UNREAD = 0xFF;
extern std::atomic<uint8_t> process_level;

bool Admits(Level wanted);
void WriteEvent(Level wanted, const char* link, const char* event, std::initializer_list<Fact> facts);
void WriteBytes(Level wanted, const char* link, const char* event, const uint8_t* bytes, int count);
void WriteReply(const char* link, const char* event, const uint8_t* bytes, int count, bool is_frame);

}  // namespace detail

// Whether lines of the level are written.
inline bool On(Level wanted) {
    return detail::process_level.load(std::memory_order_relaxed) >= static_cast<uint8_t>(wanted) &&
           detail::Admits(wanted);
}

// An event of the link (a device path, or nullptr for none) with its facts.
inline void Event(Level wanted, const char* link, const char* event, std::initializer_list<Fact> facts = {}) {
    if (On(wanted)) {
        detail::WriteEvent(wanted, link, event, facts);
    }
}

// An event whose fact is bytes, written in hex.
inline void Bytes(Level wanted, const char* link, const char* event, const uint8_t* bytes, int count) {
    if (On(wanted)) {
        detail::WriteBytes(wanted, link, event, bytes, count);
    }
}

// What came for a reply, at Level::Frames: in hex when it is a frame; when
// it is not, it may be pen data, and is written in hex only at Level::Pen,
// otherwise counted.
inline void Reply(const char* link, const char* event, const uint8_t* bytes, int count, bool is_frame) {
    if (On(Level::Frames)) {
        detail::WriteReply(link, event, bytes, count, is_frame);
    }
}

}  // namespace tavro::trace
