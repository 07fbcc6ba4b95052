/*
 * The callback adds to a count and a byte buffer that the test's thread polls or waits on. One
 * mutex guards them, and both a delivery and the export's return wake the waiters. The callback
 * finds its object through a file-level pointer, which Start sets before the thread exists.
 */
#include "capture_runner.h"

#include <algorithm>

namespace fault_test {
namespace {

CaptureRunner* running_capture = nullptr;

}  // namespace

CaptureRunner::~CaptureRunner() {
    // Destroying a joinable std::thread would terminate the process, so this blocks until the
    // export has returned.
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
        delivered.clear();
    }
    running_capture = this;
    thread = std::thread([this] {
        const TavroResultCode code = start(&CaptureRunner::OnPenData, 0);
        std::lock_guard<std::mutex> lock(mutex);
        result = code;
        returned = true;
        changed.notify_all();
    });
}

TavroResultCode CaptureRunner::Join() {
    // Joined before locking, since the thread itself takes the mutex to store its result. A second
    // call without a new Start would throw.
    thread.join();
    std::lock_guard<std::mutex> lock(mutex);
    return result;
}

bool CaptureRunner::Returned() const {
    std::lock_guard<std::mutex> lock(mutex);
    return returned;
}

bool CaptureRunner::WaitUntilReturned(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, [this] { return returned; });
}

size_t CaptureRunner::Deliveries() const {
    std::lock_guard<std::mutex> lock(mutex);
    return deliveries;
}

bool CaptureRunner::WaitForDeliveries(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, [this, count] { return deliveries >= count; });
}

bool CaptureRunner::WaitForDataEndingWith(const std::vector<uint8_t>& tail, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, [this, &tail] {
        // Compares from the back; the size check keeps it from running past the front of a shorter
        // buffer.
        return delivered.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), delivered.rbegin());
    });
}

void TAVRO_CALL CaptureRunner::OnPenData(const uint8_t* data, int32_t count, int32_t) {
    CaptureRunner* runner = running_capture;
    std::lock_guard<std::mutex> lock(runner->mutex);
    ++runner->deliveries;
    runner->delivered.insert(runner->delivered.end(), data, data + count);
    runner->changed.notify_all();
}

}  // namespace fault_test
