#pragma once

// A HID backend for fault tests: it passes every call on to another backend
// (a simulated device) and replaces the results of the calls a test
// scripts: reads that fail, time out or bring a report of their own, and
// writes that fail.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid_device.h"

namespace testing_support {

// What a scripted read gives in place of the device's report. The device's
// report is read and lost, as a report that did not arrive in time is, and
// so is the rest of its message.
struct ScriptedReport {
    platform::IoStatus status = platform::IoStatus::Completed;
    // For Completed: the report, report-id byte first.
    std::vector<uint8_t> bytes;
};

class ScriptedHidBackend final : public platform::HidBackend {
public:
    // Where a script's reads are counted from.
    enum class From { Now, NextWrite };

    explicit ScriptedHidBackend(platform::HidBackend& device);
    ScriptedHidBackend(const ScriptedHidBackend&) = delete;
    ScriptedHidBackend& operator=(const ScriptedHidBackend&) = delete;

    // After reads_to_pass reads, counted from now or from the next write,
    // the next times reads give report. Replaces an earlier script.
    void ScriptReads(From from, int reads_to_pass, const ScriptedReport& report, int times = 1);
    // The next write fails, as one that stayed pending and was cancelled.
    void FailNextWrite();
    // Runs on the writing thread before the next write goes to the device.
    void BeforeNextWrite(std::function<void()> action);
    // Runs on the reading thread at the start of every read.
    void SetReadObserver(std::function<void()> observer);
    void ClearScript();
    // Waits until every scripted read has been given; false on time-out.
    bool WaitForScriptDone(std::chrono::milliseconds timeout) const;
    // Handles closed while a read on them was under way.
    int ClosesDuringRead() const;

    bool EnumerateDevices(std::vector<std::string>& paths) override;
    platform::HidHandle OpenDevice(const std::string& path) override;
    bool GetAttributes(platform::HidHandle handle, platform::HidAttributes& attributes) override;
    bool GetCaps(platform::HidHandle handle, platform::HidCaps& caps) override;
    platform::IoResult ReadReport(platform::HidHandle handle, uint8_t* buffer, int length, int timeout_ms,
                                  const platform::WakeSignal* wake) override;
    platform::IoStatus WriteReport(platform::HidHandle handle, const uint8_t* buffer, int length,
                                   int timeout_ms) override;
    void CloseDevice(platform::HidHandle handle) override;

private:
    platform::HidBackend& device;
    mutable std::mutex mutex;
    mutable std::condition_variable script_changed;
    bool waiting_for_write = false;
    int reads_to_pass = 0;
    int scripted_reads = 0;
    ScriptedReport scripted;
    bool fail_next_write = false;
    std::function<void()> before_next_write;
    std::function<void()> read_observer;
    std::vector<platform::HidHandle> handles_in_read;
    int closes_during_read = 0;

    // Caller holds mutex. True when this read is the script's.
    bool TakeScriptedRead();
};

}  // namespace testing_support
