/*
 * Polls a running capture: a worker thread fills the store, and this thread empties it about every
 * 50 ms, decodes the chunks into strokes and asks CaptureEndReason whether to go on. The
 * StrokeBuilder is touched by this thread alone, so it needs no lock.
 */
#include "capture/capture_session.h"

#include <thread>

#include "capture/capture_store.h"
#include "capture/capture_thread.h"
#include "cli/interrupt.h"

namespace tavro_tool {
namespace {

constexpr std::chrono::milliseconds POLL_INTERVAL{50};

void Decode(CaptureStore& store, StrokeBuilder& builder) {
    for (const CapturedChunk& chunk : store.TakeAll()) {
        builder.TakeChunk(chunk.bytes.data(), chunk.bytes.size(), chunk.arrival_ms);
    }
}

std::optional<uint32_t> DroppedPenBytes(const driver_loader::DriverExports& driver) {
    uint32_t dropped = 0;
    if (driver.get_dropped_pen_bytes == nullptr || driver.get_dropped_pen_bytes(&dropped) != RESULT_SUCCESS) {
        return std::nullopt;
    }
    return dropped;
}

}  // namespace

CaptureResult RunCapture(const driver_loader::DriverExports& driver, const CaptureLimits& limits,
                         ProgressLine& progress) {
    const std::optional<uint32_t> dropped_before = DroppedPenBytes(driver);
    const auto started = std::chrono::system_clock::now();
    // Declared before the capture thread, whose sink refers to it: destruction runs in reverse, so
    // the thread is joined before the store goes.
    CaptureStore store(Clock::now());
    CaptureThread capture(driver, [&store](const uint8_t* data, size_t count) { store.Add(data, count); });

    StrokeBuilder builder;
    std::optional<CaptureEnd> end;
    while (!end) {
        std::this_thread::sleep_for(POLL_INTERVAL);
        Decode(store, builder);
        const int64_t elapsed_ms = store.ElapsedMs();
        progress.Show(builder.PointCount(), builder.Strokes().size(), elapsed_ms);
        end = CaptureEndReason({InterruptRequested(), capture.Ended(), elapsed_ms, builder}, limits);
    }
    capture.End();

    // Bytes can arrive between the last poll and the end of the driver call; without this pass
    // they would be lost.
    Decode(store, builder);
    progress.Finish(builder.PointCount(), builder.Strokes().size(), store.ElapsedMs());
    std::optional<uint32_t> dropped = DroppedPenBytes(driver);
    if (dropped && dropped_before) {
        // Unsigned subtraction stays right when the counter wraps: 4294967290 before and 4 after
        // gives 10.
        dropped = *dropped - *dropped_before;
    }
    return {builder.Strokes(),
            builder.PenUpTimes(),
            builder.PointCount(),
            *end,
            capture.Result(),
            dropped,
            started,
            std::chrono::system_clock::now(),
            std::nullopt};
}

}  // namespace tavro_tool
