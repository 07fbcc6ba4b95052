#include "capture_session.h"

#include <atomic>
#include <future>
#include <thread>

#include "capture_store.h"
#include "interrupt.h"

namespace tavro_tool {
namespace {

constexpr std::chrono::milliseconds POLL_INTERVAL{50};
// How long to wait for the capture to end after each exit request. A request
// that overtakes the start is lost, so it is sent again.
constexpr std::chrono::seconds EXIT_WAIT{1};

// The callback carries no pointer, so the store of the running capture is
// found here.
std::atomic<CaptureStore*> active_store{nullptr};

void TAVRO_CALL StoreChunk(const uint8_t* data, int32_t count, int32_t) {
    CaptureStore* store = active_store.load();
    if (store != nullptr && count > 0) {
        store->Add(data, static_cast<size_t>(count));
    }
}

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

bool Finished(const std::future<TavroResultCode>& result, std::chrono::milliseconds wait) {
    return result.wait_for(wait) == std::future_status::ready;
}

}  // namespace

CaptureResult RunCapture(const driver_loader::DriverExports& driver, const CaptureLimits& limits,
                         ProgressLine& progress) {
    const std::optional<uint32_t> dropped_before = DroppedPenBytes(driver);
    CaptureStore store(Clock::now());
    active_store.store(&store);
    std::promise<TavroResultCode> start_promise;
    std::future<TavroResultCode> start_result = start_promise.get_future();
    std::thread worker([&driver, &start_promise] { start_promise.set_value(driver.start_capture(StoreChunk, 0)); });

    StrokeBuilder builder;
    std::optional<CaptureEnd> end;
    while (!end) {
        std::this_thread::sleep_for(POLL_INTERVAL);
        Decode(store, builder);
        const int64_t elapsed_ms = store.ElapsedMs();
        progress.Show(builder.PointCount(), builder.Strokes().size(), elapsed_ms);
        end = CaptureEndReason({InterruptRequested(), Finished(start_result, std::chrono::milliseconds(0)), elapsed_ms,
                                builder},
                               limits);
    }
    bool worker_done = Finished(start_result, std::chrono::milliseconds(0));
    while (!worker_done) {
        driver.exit_capture();
        worker_done = Finished(start_result, EXIT_WAIT);
    }
    worker.join();
    active_store.store(nullptr);

    Decode(store, builder);
    progress.Finish(builder.PointCount(), builder.Strokes().size(), store.ElapsedMs());
    std::optional<uint32_t> dropped = DroppedPenBytes(driver);
    if (dropped && dropped_before) {
        dropped = *dropped - *dropped_before;
    }
    return {builder.Strokes(), builder.PointCount(), *end, start_result.get(), dropped};
}

}  // namespace tavro_tool
