/*
 * Stands between a driver and another HID backend and changes chosen results on the way. Tests set
 * a script from their own thread; each read or write takes its share of it under the mutex and
 * then runs callbacks and device calls with the mutex released, so a blocked read does not hold up
 * a write, a close or a new script. Reads on a handle are noted from start to end, which lets
 * CloseDevice count closes that overlap them.
 */
#include "scripted_hid_backend.h"

#include <algorithm>
#include <cstring>

namespace testing_support {
namespace {

// Chunk header bit (byte 1 of a report): another report of the message follows.
constexpr uint8_t MORE_FOLLOWS = 0x80;

}  // namespace

using platform::HidHandle;
using platform::IoResult;
using platform::IoStatus;

ScriptedHidBackend::ScriptedHidBackend(platform::HidBackend& device_backend) : device(device_backend) {}

// With passing 2 and times 1, two reads go through untouched and the third gives the report.
// From::NextWrite holds both counts still until a write begins.
void ScriptedHidBackend::ScriptReads(From from, int passing, const ScriptedReport& report, int times) {
    std::lock_guard<std::mutex> lock(mutex);
    waiting_for_write = from == From::NextWrite;
    reads_to_pass = passing;
    scripted_reads = times;
    scripted = report;
    script_changed.notify_all();
}

void ScriptedHidBackend::FailNextWrite() {
    std::lock_guard<std::mutex> lock(mutex);
    fail_next_write = true;
}

void ScriptedHidBackend::BeforeNextWrite(std::function<void()> action) {
    std::lock_guard<std::mutex> lock(mutex);
    before_next_write = std::move(action);
}

void ScriptedHidBackend::SetReadObserver(std::function<void()> observer) {
    std::lock_guard<std::mutex> lock(mutex);
    read_observer = std::move(observer);
}

void ScriptedHidBackend::ClearScript() {
    std::lock_guard<std::mutex> lock(mutex);
    waiting_for_write = false;
    reads_to_pass = 0;
    scripted_reads = 0;
    fail_next_write = false;
    before_next_write = nullptr;
    script_changed.notify_all();
}

bool ScriptedHidBackend::WaitForScriptDone(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex);
    // The count falls when a read claims its entry, so the last scripted read may still be under
    // way when this returns true. Without a script it returns true at once.
    return script_changed.wait_for(lock, timeout, [this] { return scripted_reads == 0; });
}

int ScriptedHidBackend::ClosesDuringRead() const {
    std::lock_guard<std::mutex> lock(mutex);
    return closes_during_read;
}

bool ScriptedHidBackend::EnumerateDevices(std::vector<std::string>& paths) { return device.EnumerateDevices(paths); }

HidHandle ScriptedHidBackend::OpenDevice(const std::string& path) { return device.OpenDevice(path); }

bool ScriptedHidBackend::GetAttributes(HidHandle handle, platform::HidAttributes& attributes) {
    return device.GetAttributes(handle, attributes);
}

bool ScriptedHidBackend::GetCaps(HidHandle handle, platform::HidCaps& caps) { return device.GetCaps(handle, caps); }

// Reads before the awaited write use up neither count, and passed reads are used up before
// scripted ones.
bool ScriptedHidBackend::TakeScriptedRead() {
    if (waiting_for_write || scripted_reads == 0) {
        return false;
    }
    if (reads_to_pass > 0) {
        --reads_to_pass;
        return false;
    }
    --scripted_reads;
    script_changed.notify_all();
    return true;
}

IoResult ScriptedHidBackend::ReadReport(HidHandle handle, uint8_t* buffer, int length, int timeout_ms,
                                        const platform::WakeSignal* wake) {
    bool scripted_read = false;
    ScriptedReport report;
    std::function<void()> observer;
    {
        std::lock_guard<std::mutex> lock(mutex);
        scripted_read = TakeScriptedRead();
        // Copied under the lock, since a new script may replace it while the device read blocks.
        report = scripted;
        observer = read_observer;
        handles_in_read.push_back(handle);
    }
    if (observer) {
        observer();
    }
    // The device is read even for a scripted result, so that its report is taken off the queue and
    // cannot turn up in a later read.
    IoResult result = device.ReadReport(handle, buffer, length, timeout_ms, wake);
    if (scripted_read) {
        // The rest of the message the lost report began goes with it, as
        // it would on a handle opened afresh.
        while (result.status == IoStatus::Completed && result.count > 1 && (buffer[1] & MORE_FOLLOWS) != 0) {
            result = device.ReadReport(handle, buffer, length, timeout_ms, nullptr);
        }
        result = {report.status, 0};
        std::memset(buffer, 0, static_cast<size_t>(length));
        if (report.status == IoStatus::Completed) {
            // A scripted report longer than the buffer is cut to fit; a shorter one leaves zeros
            // after it.
            result.count = std::min(length, static_cast<int>(report.bytes.size()));
            std::copy_n(report.bytes.begin(), result.count, buffer);
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Removes one entry only, as overlapping reads on the same handle each add their own.
    handles_in_read.erase(std::find(handles_in_read.begin(), handles_in_read.end(), handle));
    return result;
}

platform::IoStatus ScriptedHidBackend::WriteReport(HidHandle handle, const uint8_t* buffer, int length,
                                                   int timeout_ms) {
    std::function<void()> action;
    bool fail = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The one-shot settings are taken before the action runs, so an action that scripts
        // another write affects the following one, not this one.
        action = std::move(before_next_write);
        before_next_write = nullptr;
        fail = fail_next_write;
        fail_next_write = false;
        // Cleared before the device sees the write, so that a read started for its answer already
        // counts.
        waiting_for_write = false;
    }
    if (action) {
        action();
    }
    if (fail) {
        return platform::IoStatus::Failed;
    }
    return device.WriteReport(handle, buffer, length, timeout_ms);
}

void ScriptedHidBackend::CloseDevice(HidHandle handle) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (std::find(handles_in_read.begin(), handles_in_read.end(), handle) != handles_in_read.end()) {
            ++closes_during_read;
        }
    }
    device.CloseDevice(handle);
}

}  // namespace testing_support
