#pragma once

// Pen data as it arrives on the capturing thread, kept with its arrival
// time until the main thread takes it.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tavro_tool {

using Clock = std::chrono::steady_clock;

struct CapturedChunk {
    std::vector<uint8_t> bytes;
    // When the callback handed the bytes over, in ms since the start, to the
    // microsecond: the host's receive time, the only time a report has.
    double arrival_ms;
};

class CaptureStore {
public:
    explicit CaptureStore(Clock::time_point capture_start) : start(capture_start) {}

    // Copies the bytes and stamps them with the time since the start.
    void Add(const uint8_t* data, size_t count);
    // Everything added since the last call, oldest first.
    std::vector<CapturedChunk> TakeAll();
    int64_t ElapsedMs() const;

private:
    const Clock::time_point start;
    std::mutex mutex;
    std::vector<CapturedChunk> chunks;
};

}  // namespace tavro_tool
