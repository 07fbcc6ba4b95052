#include "capture_runner.h"

#include "api/driver_state.h"

namespace fault_test {
namespace {

CaptureRunner* running_capture = nullptr;

}  // namespace

CaptureRunner::~CaptureRunner() {
    if (thread.joinable()) {
        thread.join();
    }
    running_capture = nullptr;
}

void CaptureRunner::Start() {
    if (thread.joinable()) {
        thread.join();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        returned = false;
        deliveries = 0;
    }
    running_capture = this;
    thread = std::thread([this] {
        const TavroResultCode code = Tavro_StartCapture(&CaptureRunner::OnPenData, 0);
        std::lock_guard<std::mutex> lock(mutex);
        result = code;
        returned = true;
        changed.notify_all();
    });
}

TavroResultCode CaptureRunner::Join() {
    thread.join();
    std::lock_guard<std::mutex> lock(mutex);
    return result;
}

bool CaptureRunner::WaitUntilCapturing(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (tavro::Driver().capture_active.load() == 0) {
        if (Returned() || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

bool CaptureRunner::Returned() const {
    std::lock_guard<std::mutex> lock(mutex);
    return returned;
}

size_t CaptureRunner::Deliveries() const {
    std::lock_guard<std::mutex> lock(mutex);
    return deliveries;
}

bool CaptureRunner::WaitForDeliveries(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, [this, count] { return deliveries >= count; });
}

void TAVRO_CALL CaptureRunner::OnPenData(const uint8_t*, int32_t, int32_t) {
    CaptureRunner* runner = running_capture;
    std::lock_guard<std::mutex> lock(runner->mutex);
    ++runner->deliveries;
    runner->changed.notify_all();
}

}  // namespace fault_test
