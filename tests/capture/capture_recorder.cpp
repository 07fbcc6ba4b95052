/*
 * Runs a driver capture on a background thread and collects its deliveries for the test thread.
 * The static callback finds its recorder in a shared map by user value, appends the bytes under
 * that recorder's mutex, wakes waiters, then calls the hook. Start comes before Join; without a
 * Join, the destructor ends the capture.
 */
#include "capture_recorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace testing_support {
namespace {

// Each recorder's captures carry a user value of its own, so that a capture
// that ends while the next recorder's runs still reaches its own recorder.
std::mutex recorders_mutex;
std::map<int32_t, CaptureRecorder*> recorders;
int32_t next_user_value = 0x5EED;

CaptureRecorder* RecorderOf(int32_t user_value) {
    const std::lock_guard<std::mutex> lock(recorders_mutex);
    const auto found = recorders.find(user_value);
    return found != recorders.end() ? found->second : nullptr;
}

}  // namespace

CaptureRecorder::CaptureRecorder(tavro::Driver& capturing_driver) : driver(capturing_driver) {
    const std::lock_guard<std::mutex> lock(recorders_mutex);
    user_value = next_user_value++;
    recorders[user_value] = this;
}

CaptureRecorder::~CaptureRecorder() {
    if (thread.joinable()) {
        // Closing comes before the join, which would otherwise wait for a capture nobody ends.
        driver.Close();
        thread.join();
    }
    const std::lock_guard<std::mutex> lock(recorders_mutex);
    // Erased only after the join, so that a last delivery still finds its recorder.
    recorders.erase(user_value);
}

void CaptureRecorder::Start(DeliveryHook delivery_hook) {
    hook = std::move(delivery_hook);
    // Set before the thread exists; set later, it could overwrite the false of a capture that
    // ended at once.
    running = true;
    thread = std::thread([this] {
        const TavroResultCode code = driver.StartCapture(&CaptureRecorder::OnPenData, user_value);
        // Taken only once the capture has returned, since the callback locks the same mutex.
        std::lock_guard<std::mutex> lock(mutex);
        result = code;
        running = false;
    });
    capture_thread_id = thread.get_id();
}

TavroResultCode CaptureRecorder::Join() {
    thread.join();
    // Needs no lock: the join orders the thread's write before this read.
    return result;
}

bool CaptureRecorder::Running() const {
    std::lock_guard<std::mutex> lock(mutex);
    return running;
}

std::vector<CaptureRecorder::Bytes> CaptureRecorder::Deliveries() const {
    std::lock_guard<std::mutex> lock(mutex);
    return deliveries;
}

CaptureRecorder::Bytes CaptureRecorder::DeliveredBytes() const {
    std::lock_guard<std::mutex> lock(mutex);
    Bytes bytes;
    for (const Bytes& delivery : deliveries) {
        bytes.insert(bytes.end(), delivery.begin(), delivery.end());
    }
    return bytes;
}

bool CaptureRecorder::WaitForDeliveries(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex);
    return delivered.wait_for(lock, timeout, [&] { return deliveries.size() >= count; });
}

void TAVRO_CALL CaptureRecorder::OnPenData(const uint8_t* data, int32_t count, int32_t value) {
    CaptureRecorder* found = RecorderOf(value);
    ASSERT_NE(found, nullptr) << "a delivery with a user value no recorder gave";
    CaptureRecorder& recorder = *found;
    const Bytes bytes(data, data + count);
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        recorder.deliveries.push_back(bytes);
    }
    recorder.delivered.notify_all();
    // The mutex is free again here, so the hook may call Deliveries() or block without holding up
    // readers.
    if (recorder.hook) {
        recorder.hook(bytes);
    }
}

}  // namespace testing_support
