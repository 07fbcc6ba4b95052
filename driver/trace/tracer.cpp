#include "trace/tracer.h"

namespace tavro::trace {
namespace {

// The calling thread's number in each tracer it wrote to; 0 until it writes.
// One process has one tracer (the tests' own may come and go), so that one
// number per thread is enough: a thread seen by another tracer is numbered
// anew there.
struct ThreadNumbering {
    const void* tracer = nullptr;
    unsigned number = 0;
};
thread_local ThreadNumbering calling_thread;

}  // namespace

Tracer::Tracer(Level admitted, platform::TraceSink* line_sink, std::chrono::steady_clock::time_point start)
    : level(admitted), sink(line_sink), start_time(start) {}

void Tracer::Event(Level wanted, const char* link, const char* event, std::initializer_list<Fact> facts) {
    if (!Admits(wanted)) {
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    TraceLine line = Begin(link, event);
    for (const Fact& fact : facts) {
        line.Add(fact);
    }
    const std::string_view text = line.Text();
    sink->WriteLine(text.data(), text.size());
}

void Tracer::Bytes(Level wanted, const char* link, const char* event, const uint8_t* bytes, int count) {
    if (!Admits(wanted)) {
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    TraceLine line = Begin(link, event);
    line.AddHex(bytes, count);
    const std::string_view text = line.Text();
    sink->WriteLine(text.data(), text.size());
}

TraceLine Tracer::Begin(const char* link, const char* event) {
    const auto since_start =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_time);
    return TraceLine(since_start, ThreadNumber(), link, event);
}

unsigned Tracer::ThreadNumber() {
    if (calling_thread.tracer != this) {
        calling_thread = {this, ++threads_seen};
    }
    return calling_thread.number;
}

}  // namespace tavro::trace
