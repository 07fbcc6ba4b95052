#pragma once

// The simulated HID device does its work on the thread that reads it, which
// during a capture is the capturing thread. This backend passes every call
// on to it with that work kept out of the thread's figures: its allocations
// are not counted, and the CPU time the capturing thread spends in it is
// summed, to be taken off the thread's.

#include <atomic>
#include <thread>

#include "platform/hid_device.h"

class SimulatorTimeHidBackend final : public platform::HidBackend {
public:
    explicit SimulatorTimeHidBackend(platform::HidBackend& simulated) : simulator(simulated) {}

    // The thread whose CPU time in the simulator is summed.
    void WatchThread(std::thread::id thread) { watched.store(thread); }
    double WatchedCpuMilliseconds() const { return static_cast<double>(watched_cpu_ns.load()) / 1e6; }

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
    platform::HidBackend& simulator;
    std::atomic<std::thread::id> watched{};
    std::atomic<long long> watched_cpu_ns{0};

    template <typename Call>
    auto InSimulator(Call call);
};
