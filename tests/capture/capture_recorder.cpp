#include "capture_recorder.h"

#include <cstdint>

namespace testing_support {
namespace {

constexpr int32_t USER_VALUE = 0x5EED;
CaptureRecorder* active_recorder = nullptr;

}  // namespace

CaptureRecorder::CaptureRecorder() { active_recorder = this; }

CaptureRecorder::~CaptureRecorder() {
    if (thread.joinable()) {
        Pay_Close();
        thread.join();
    }
    active_recorder = nullptr;
}

void CaptureRecorder::Start(DeliveryHook delivery_hook) {
    hook = std::move(delivery_hook);
    running = true;
    thread = std::thread([this] {
        const TavroResultCode code = Tavro_StartCapture(&CaptureRecorder::OnPenData, USER_VALUE);
        std::lock_guard<std::mutex> lock(mutex);
        result = code;
        running = false;
    });
    capture_thread_id = thread.get_id();
}

TavroResultCode CaptureRecorder::Join() {
    thread.join();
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

bool CaptureRecorder::WaitForDeliveries(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex);
    return delivered.wait_for(lock, timeout, [&] { return deliveries.size() >= count; });
}

void TAVRO_CALL CaptureRecorder::OnPenData(const uint8_t* data, int32_t count, int32_t user_value) {
    CaptureRecorder& recorder = *active_recorder;
    const Bytes bytes(data, data + count);
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        if (user_value != USER_VALUE) {
            recorder.deliveries.push_back({0xBA, 0xD0});
        }
        recorder.deliveries.push_back(bytes);
    }
    recorder.delivered.notify_all();
    if (recorder.hook) {
        recorder.hook(bytes);
    }
}

}  // namespace testing_support
