/*
 * Plays the device's side of a serial line from a queue of reads. A write is recorded and then
 * handed to the responder, which can queue the answer that later ReadPort calls take from the
 * front. A purge empties that queue, so an answer queued ahead of a purge is lost, while one
 * queued by the responder comes after it. The mutex guards the queue and the records, because a
 * capture loop may read on one thread while a test looks on from another.
 */
#include "scripted_serial_backend.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace testing_support {
namespace {

// Each successful open gives this same handle, and the other port calls ignore the handle they
// get, so all opens share one queue and one record.
constexpr platform::SerialHandle SCRIPTED_HANDLE = 7;
// An unscripted read waits a little, as a quiet port would, so that a
// capture loop on the script does not spin.
constexpr std::chrono::milliseconds UNSCRIPTED_READ_WAIT{2};

}  // namespace

void ScriptedSerialBackend::QueueRead(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    reads.push_back({ScriptedRead::Kind::Bytes, bytes});
}

void ScriptedSerialBackend::QueueQuietRead() {
    std::lock_guard<std::mutex> lock(mutex);
    reads.push_back({ScriptedRead::Kind::Quiet, {}});
}

void ScriptedSerialBackend::QueueReadFailure() {
    std::lock_guard<std::mutex> lock(mutex);
    reads.push_back({ScriptedRead::Kind::Failure, {}});
}

void ScriptedSerialBackend::FailNextWrite(int written) {
    std::lock_guard<std::mutex> lock(mutex);
    fail_write = true;
    // The caller's -1 becomes 0 here, so the reported count is not negative.
    failed_write_count = std::max(written, 0);
}

void ScriptedSerialBackend::SetResponder(Responder new_responder) {
    std::lock_guard<std::mutex> lock(mutex);
    responder = std::move(new_responder);
}

void ScriptedSerialBackend::SetReadObserver(ReadObserver observer) {
    std::lock_guard<std::mutex> lock(mutex);
    read_observer = std::move(observer);
}

std::vector<std::vector<uint8_t>> ScriptedSerialBackend::Writes() const {
    std::lock_guard<std::mutex> lock(mutex);
    return writes;
}

std::string ScriptedSerialBackend::OpenedDevice() const {
    std::lock_guard<std::mutex> lock(mutex);
    return opened_device;
}

std::string ScriptedSerialBackend::AppliedSettings() const {
    std::lock_guard<std::mutex> lock(mutex);
    return applied_settings;
}

int ScriptedSerialBackend::OpenPorts() const {
    std::lock_guard<std::mutex> lock(mutex);
    return open_ports;
}

int ScriptedSerialBackend::ReadCalls() const {
    std::lock_guard<std::mutex> lock(mutex);
    return read_calls;
}

platform::SerialHandle ScriptedSerialBackend::OpenPort(const char* device_name) {
    std::lock_guard<std::mutex> lock(mutex);
    // Noted before the failure check, so OpenedDevice also names a port whose open was made to
    // fail.
    opened_device = device_name;
    if (fail_open) {
        fail_open = false;
        return platform::INVALID_SERIAL_HANDLE;
    }
    ++open_ports;
    return SCRIPTED_HANDLE;
}

bool ScriptedSerialBackend::ConfigurePort(platform::SerialHandle, const char* line_settings) {
    std::lock_guard<std::mutex> lock(mutex);
    applied_settings = line_settings;
    return true;
}

void ScriptedSerialBackend::PurgePort(platform::SerialHandle) {
    std::lock_guard<std::mutex> lock(mutex);
    // Drops queued quiet reads and failures along with the bytes.
    reads.clear();
}

platform::IoResult ScriptedSerialBackend::WritePort(platform::SerialHandle, const uint8_t* data, int count) {
    const std::vector<uint8_t> written(data, data + count);
    Responder current;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Recorded before the failure check, so Writes includes writes that were made to fail.
        writes.push_back(written);
        if (fail_write) {
            fail_write = false;
            return {platform::IoStatus::Failed, failed_write_count};
        }
        current = responder;
    }
    // Called with the mutex released: the responder queues its answer through QueueRead, which
    // locks the same non-recursive mutex and would otherwise deadlock.
    if (current) {
        current(*this, written);
    }
    return {platform::IoStatus::Completed, count};
}

platform::IoResult ScriptedSerialBackend::ReadPort(platform::SerialHandle, uint8_t* buffer, int count,
                                                   platform::ReadTimeouts, const platform::WakeSignal*) {
    std::unique_lock<std::mutex> lock(mutex);
    // Runs with the mutex held, so an observer must not call this backend's locking methods, such
    // as QueueRead.
    if (read_observer) {
        read_observer();
    }
    ++read_calls;
    if (reads.empty()) {
        // Released before the sleep, so that other threads can queue reads or look at the records
        // meanwhile.
        lock.unlock();
        std::this_thread::sleep_for(UNSCRIPTED_READ_WAIT);
        return {platform::IoStatus::TimedOut, 0};
    }
    ScriptedRead& next = reads.front();
    if (next.kind != ScriptedRead::Kind::Bytes) {
        const platform::IoStatus status = next.kind == ScriptedRead::Kind::Failure ? platform::IoStatus::Failed
                                                                                   : platform::IoStatus::TimedOut;
        reads.erase(reads.begin());
        return {status, 0};
    }
    // One read draws on one entry only. Ten queued bytes read four at a time come as 4, 4 and 2,
    // and a larger count does not reach into the next entry. An empty entry gives a completed read
    // of 0 bytes and is then dropped.
    const int n = std::min(count, static_cast<int>(next.bytes.size()));
    std::copy_n(next.bytes.begin(), n, buffer);
    next.bytes.erase(next.bytes.begin(), next.bytes.begin() + n);
    if (next.bytes.empty()) {
        reads.erase(reads.begin());
    }
    return {platform::IoStatus::Completed, n};
}

void ScriptedSerialBackend::ClosePort(platform::SerialHandle) {
    std::lock_guard<std::mutex> lock(mutex);
    --open_ports;
}

// The length goes low byte first and must fit in 16 bits. Both checks cover the payload alone: for
// 15 E1 the XOR is F4 and the sum F6, so the frame is 02 02 00 15 E1 F4 F6 03. The sum keeps its
// low eight bits.
std::vector<uint8_t> PadFrame(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame = {0x02, static_cast<uint8_t>(payload.size() & 0xFF),
                                  static_cast<uint8_t>(payload.size() >> 8)};
    uint8_t xor_check = 0;
    uint8_t sum_check = 0;
    for (uint8_t byte : payload) {
        frame.push_back(byte);
        xor_check = static_cast<uint8_t>(xor_check ^ byte);
        sum_check = static_cast<uint8_t>(sum_check + byte);
    }
    frame.insert(frame.end(), {xor_check, sum_check, 0x03});
    return frame;
}

// Without data the payload is the single byte 06, which makes both checks 06 as well.
std::vector<uint8_t> AckReply(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> payload = {0x06};
    payload.insert(payload.end(), data.begin(), data.end());
    return PadFrame(payload);
}

std::vector<uint8_t> RefusalReply(uint8_t code) { return PadFrame({0x15, code}); }

}  // namespace testing_support
