/*
 * Runs a driver capture on its own thread and gathers what the callback delivers until the driver
 * call returns. The callback and the thread's end write the shared state under one mutex and
 * signal the condition variable; the waits and getters read it under the same mutex.
 */
#include "capture_thread.h"

#include <algorithm>

namespace win32_test {

namespace {
CaptureThread* running_capture = nullptr;
}  // namespace

CaptureThread::CaptureThread(const driver_loader::DriverExports& capturing_driver) : driver(capturing_driver) {
    // Set before the thread starts, since the first callback may come at once and finds its object
    // only through this pointer.
    running_capture = this;
    thread = std::thread([this] {
        const TavroResultCode returned = driver.start_capture(OnPenData, 0);
        // Locked only after the driver call returns; held during it, the lock would block the
        // callback.
        const std::lock_guard lock(mutex);
        result = returned;
        ended = true;
        changed.notify_all();
    });
}

CaptureThread::~CaptureThread() {
    // A zero wait only asks whether the capture has ended. If not, Pay_Close must make it return,
    // or the join would hang.
    if (!WaitForEnd(std::chrono::milliseconds(0))) {
        driver.pay_close();
    }
    thread.join();
    // Cleared only after the join, because until then a callback may still use it.
    running_capture = nullptr;
}

void TAVRO_CALL CaptureThread::OnPenData(const uint8_t* data, int32_t count, int32_t) {
    CaptureThread& capture = *running_capture;
    const std::lock_guard lock(capture.mutex);
    capture.bytes.insert(capture.bytes.end(), data, data + count);
    capture.largest_block = std::max(capture.largest_block, count);
    capture.changed.notify_all();
}

bool CaptureThread::WaitForBytes(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return bytes.size() >= count; });
}

bool CaptureThread::WaitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return ended; });
}

// Reads 0 until the capture has ended, so wait for the end before trusting it.
TavroResultCode CaptureThread::Result() const {
    const std::lock_guard lock(mutex);
    return result;
}

std::vector<uint8_t> CaptureThread::Bytes() const {
    const std::lock_guard lock(mutex);
    return bytes;
}

int32_t CaptureThread::LargestBlock() const {
    const std::lock_guard lock(mutex);
    return largest_block;
}

}  // namespace win32_test
