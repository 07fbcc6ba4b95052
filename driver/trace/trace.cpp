#include "trace/trace.h"

#include <chrono>

#include "platform/environment.h"
#include "platform/never_destroyed.h"
#include "platform/trace_sink.h"
#include "trace/tracer.h"

namespace tavro::trace {

namespace detail {
std::atomic<uint8_t> process_level{UNREAD};
}  // namespace detail

namespace {

// Times count from when the library was loaded.
const std::chrono::steady_clock::time_point LOAD_TIME = std::chrono::steady_clock::now();

// The process's tracer, made from the environment at the first traced
// event, on whichever thread that is, and never destroyed: a capture thread
// may trace while the process exits.
Tracer& MakeProcessTracer() {
    const Settings settings =
        ReadSettings(platform::EnvironmentVariable("TAVRO_LOG"), platform::EnvironmentVariable("TAVRO_LOG_LEVEL"));
    platform::TraceSink* sink = settings.level == Level::Off ? nullptr : platform::OpenTraceSink(settings.target);
    const Level level = sink == nullptr ? Level::Off : settings.level;
    static platform::NeverDestroyed<Tracer> tracer(level, sink, LOAD_TIME);
    tracer.value.Event(Level::Error, nullptr, "trace-started", {{"level", 0, LevelName(level)}});
    if (settings.unknown_level) {
        tracer.value.Event(Level::Error, nullptr, "unknown-level",
                           {{"TAVRO_LOG_LEVEL", 0, settings.unknown_level->c_str()}, {"using", 0, LevelName(level)}});
    }
    detail::process_level.store(static_cast<uint8_t>(level), std::memory_order_relaxed);
    return tracer.value;
}

Tracer& ProcessTracer() {
    static Tracer& tracer = MakeProcessTracer();
    return tracer;
}

}  // namespace

namespace detail {

// A trace that fails (no memory for its settings, a lock refused) writes
// nothing, and the driver's call goes on as if untraced.

bool Admits(Level wanted) {
    try {
        return ProcessTracer().Admits(wanted);
    } catch (...) {
        return false;
    }
}

void WriteEvent(Level wanted, const char* link, const char* event, std::initializer_list<Fact> facts) {
    try {
        ProcessTracer().Event(wanted, link, event, facts);
    } catch (...) {
    }
}

void WriteBytes(Level wanted, const char* link, const char* event, const uint8_t* bytes, int count) {
    try {
        ProcessTracer().Bytes(wanted, link, event, bytes, count);
    } catch (...) {
    }
}

void WriteReply(const char* link, const char* event, const uint8_t* bytes, int count, bool is_frame) {
    try {
        Tracer& tracer = ProcessTracer();
        if (is_frame || tracer.Admits(Level::Pen)) {
            tracer.Bytes(Level::Frames, link, event, bytes, count);
        } else {
            tracer.Event(Level::Frames, link, event, {{"bytes", static_cast<uint64_t>(count)}, {"frame", 0, "no"}});
        }
    } catch (...) {
    }
}

}  // namespace detail

}  // namespace tavro::trace
