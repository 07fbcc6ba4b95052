/*
 * Passes each HID call to the wrapped backend through InSimulator, which suspends allocation
 * counting on the calling thread and, if that thread is the watched one, adds the CPU time of the
 * call to a running sum. Calls from other threads are passed on untimed.
 */
#include "simulator_time.h"

#include <time.h>

#include "allocation_counter.h"

namespace {

// This clock advances only while the calling thread is running, so time blocked in a read does not
// count.
long long ThreadCpuNanoseconds() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

}  // namespace

template <typename Call>
auto SimulatorTimeHidBackend::InSimulator(Call call) {
    // The earlier setting is kept and put back, so a thread that was not being counted stays
    // uncounted.
    const bool counting = CountingAllocationsOnThisThread();
    CountAllocationsOnThisThread(false);
    // Decided once per call, so that a change of the watched thread meanwhile can't pair an end
    // time with a start of 0.
    const bool timed = watched.load() == std::this_thread::get_id();
    const long long before = timed ? ThreadCpuNanoseconds() : 0;
    auto result = call();
    if (timed) {
        watched_cpu_ns += ThreadCpuNanoseconds() - before;
    }
    CountAllocationsOnThisThread(counting);
    return result;
}

bool SimulatorTimeHidBackend::EnumerateDevices(std::vector<std::string>& paths) {
    return InSimulator([&] { return simulator.EnumerateDevices(paths); });
}

platform::HidHandle SimulatorTimeHidBackend::OpenDevice(const std::string& path) {
    return InSimulator([&] { return simulator.OpenDevice(path); });
}

bool SimulatorTimeHidBackend::GetAttributes(platform::HidHandle handle, platform::HidAttributes& attributes) {
    return InSimulator([&] { return simulator.GetAttributes(handle, attributes); });
}

bool SimulatorTimeHidBackend::GetCaps(platform::HidHandle handle, platform::HidCaps& caps) {
    return InSimulator([&] { return simulator.GetCaps(handle, caps); });
}

platform::IoResult SimulatorTimeHidBackend::ReadReport(platform::HidHandle handle, uint8_t* buffer, int length,
                                                       int timeout_ms, const platform::WakeSignal* wake) {
    return InSimulator([&] { return simulator.ReadReport(handle, buffer, length, timeout_ms, wake); });
}

platform::IoStatus SimulatorTimeHidBackend::WriteReport(platform::HidHandle handle, const uint8_t* buffer, int length,
                                                        int timeout_ms) {
    return InSimulator([&] { return simulator.WriteReport(handle, buffer, length, timeout_ms); });
}

void SimulatorTimeHidBackend::CloseDevice(platform::HidHandle handle) {
    // InSimulator stores what the call returns, which void does not allow, hence the unused true.
    InSimulator([&] {
        simulator.CloseDevice(handle);
        return true;
    });
}
