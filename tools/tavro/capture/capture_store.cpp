/*
 * Hands timed chunks from the driver's callback thread to the decoding thread through one
 * mutex-guarded vector.
 */
#include "capture/capture_store.h"

#include <utility>

namespace tavro_tool {

void CaptureStore::Add(const uint8_t* data, size_t count) {
    // Stamped before the lock, so waiting for TakeAll does not shift the time; 1234 microseconds
    // become 1.234 ms.
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    CapturedChunk chunk{std::vector<uint8_t>(data, data + count), static_cast<double>(elapsed.count()) / 1000.0};
    const std::lock_guard lock(mutex);
    chunks.push_back(std::move(chunk));
}

std::vector<CapturedChunk> CaptureStore::TakeAll() {
    const std::lock_guard lock(mutex);
    return std::exchange(chunks, {});
}

int64_t CaptureStore::ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace tavro_tool
