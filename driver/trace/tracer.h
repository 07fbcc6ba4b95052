#pragma once

// Writes trace lines of the levels it admits to a sink, one write per line:
// lines of several threads never mix, and their times never go back. The
// sink's failures stay with it.

#include <chrono>
#include <initializer_list>
#include <mutex>

#include "platform/trace_sink.h"
#include "trace/trace_line.h"
#include "trace/trace_settings.h"

namespace tavro::trace {

class Tracer {
public:
    // Times count from start.
    Tracer(Level admitted, platform::TraceSink* line_sink, std::chrono::steady_clock::time_point start);

    Level Admitted() const { return level; }
    bool Admits(Level wanted) const { return wanted != Level::Off && wanted <= level && sink != nullptr; }

    void Event(Level wanted, const char* link, const char* event, std::initializer_list<Fact> facts);
    void Bytes(Level wanted, const char* link, const char* event, const uint8_t* bytes, int count);

private:
    const Level level;
    platform::TraceSink* const sink;
    const std::chrono::steady_clock::time_point start_time;
    std::mutex mutex;
    // Thread numbers in the order threads first wrote a line.
    unsigned threads_seen = 0;

    // A line begun now on the calling thread; mutex held.
    TraceLine Begin(const char* link, const char* event);
    unsigned ThreadNumber();
};

}  // namespace tavro::trace
