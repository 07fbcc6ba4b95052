#include "capture_bench.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "api/driver_state.h"
#include "config_file.h"
#include "driver_copy.h"
#include "pty_server.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int STREAM_REPORTS = 400;
constexpr std::chrono::milliseconds STREAM_GAP{5};
constexpr int SPARSE_REPORTS = 20;
constexpr std::chrono::milliseconds SPARSE_GAP{100};
constexpr std::chrono::seconds CPU_RUN{10};
constexpr int COMMANDS_IN_CPU_RUN = 10;
constexpr int BAUD_RATE = 115200;
constexpr uint16_t PAD_VENDOR_ID = 0x1A2B;
constexpr uint16_t PAD_PRODUCT_ID = 0x3C4D;

// What the callback saw: the arrival of each report by its sequence number,
// which travels in the report's x.
std::array<std::atomic<int64_t>, 1024> arrivals;

int64_t Now() { return Clock::now().time_since_epoch().count(); }

std::vector<uint8_t> NumberedReport(int sequence) {
    return {0x90, static_cast<uint8_t>(((sequence >> 7) & 7) << 3), static_cast<uint8_t>(sequence & 0x7F), 0x00,
            0x00};
}

void TAVRO_CALL RecordArrivals(const uint8_t* data, int32_t count, int32_t) {
    CountAllocationsOnThisThread(true);
    const int64_t now = Now();
    for (int32_t at = 0; at + 5 <= count; at += 5) {
        if (data[at] == 0x90) {
            const int sequence = (data[at + 2] & 0x7F) | ((data[at + 1] & 0x38) << 4);
            arrivals[static_cast<size_t>(sequence)].store(now);
        }
    }
}

void ResetArrivals() {
    for (std::atomic<int64_t>& arrival : arrivals) {
        arrival.store(0);
    }
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Sends numbered reports with a gap between them and prints how long each
// took to reach the callback.
void MeasureLatency(const char* name, int reports, std::chrono::milliseconds gap,
                    const std::function<void(const std::vector<uint8_t>&)>& send, const char* imposed_wait) {
    ResetArrivals();
    std::vector<int64_t> sent(static_cast<size_t>(reports));
    for (int sequence = 0; sequence < reports; ++sequence) {
        sent[static_cast<size_t>(sequence)] = Now();
        send(NumberedReport(sequence));
        std::this_thread::sleep_for(gap);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<double> latencies;
    for (int sequence = 0; sequence < reports; ++sequence) {
        const int64_t arrival = arrivals[static_cast<size_t>(sequence)].load();
        if (arrival != 0) {
            latencies.push_back(Milliseconds(Clock::duration(arrival - sent[static_cast<size_t>(sequence)])).count());
        }
    }
    std::printf("%-34s %3zu/%3d reports  median %6.1f ms  p99 %6.1f ms  (imposed: %s)\n", name, latencies.size(),
                reports, Percentile(latencies, 0.5), Percentile(latencies, 0.99), imposed_wait);
}

double ThreadCpuMilliseconds(std::thread& thread) {
    clockid_t clock;
    timespec time{};
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &time) != 0) {
        return -1.0;
    }
    return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_nsec) / 1e6;
}

// CPU time of the capturing thread over CPU_RUN, idle or interrupted by
// commands.
void MeasureCpu(const char* name, std::thread& capture, const std::function<void()>& command, int commands) {
    const double before = ThreadCpuMilliseconds(capture);
    const auto start = Clock::now();
    for (int i = 0; i < commands; ++i) {
        command();
        std::this_thread::sleep_until(start + CPU_RUN * (i + 1) / commands);
    }
    std::this_thread::sleep_until(start + CPU_RUN);
    const double used = ThreadCpuMilliseconds(capture) - before;
    const double wall = Milliseconds(Clock::now() - start).count();
    std::printf("%-34s %7.1f ms CPU in %5.1f s: %5.2f %% of a core (goal < 2 %%)\n", name, used, wall / 1000.0,
                100.0 * used / wall);
}

void RunSerialCapture() {
    padsim::PadConfig config;
    config.signature = {padsim::PenSample{false, 0, 0}};
    padsim::PtyPadServer pad(config);
    serial_test::DriverCopy driver;
    if (!pad.Start() || !driver.WriteSerialConfig(pad.SlavePath(), BAUD_RATE) || !driver.Load() ||
        driver.pay_open(nullptr, "RS232") != RESULT_SUCCESS) {
        std::printf("serial capture: could not open the simulated pad\n");
        return;
    }
    ResetCountedAllocations();
    std::thread capture([&driver] {
        driver.start_capture(RecordArrivals, 0);
        CountAllocationsOnThisThread(false);
    });
    // The start exchange: the pauses and the reply's quiet read.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto send = [&pad](const std::vector<uint8_t>& report) { pad.SendRaw(report); };
    MeasureLatency("serial, 200 reports/s", STREAM_REPORTS, STREAM_GAP, send, "a read ends at 75 bytes");
    MeasureLatency("serial, a report every 100 ms", SPARSE_REPORTS, SPARSE_GAP, send, "50 ms interval time-out");
    MeasureCpu("serial capture, idle", capture, [] {}, 0);
    MeasureCpu("serial capture, 10 commands", capture, [&driver] { driver.clear_signature(); }, COMMANDS_IN_CPU_RUN);
    driver.exit_capture();
    capture.join();
    std::printf("%-34s %d allocations after the first delivery (goal 0)\n", "serial capture, allocations",
                CountedAllocations());
    driver.pay_close();
}

void RunHidCapture() {
    testing_support::WriteConfigFile(testing_support::ProgramDirectory(),
                                     R"(<Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)");
    padsim::SimulatedHidBackend backend;
    padsim::PadConfig config;
    config.signature = {padsim::PenSample{false, 0, 0}};
    const int pad = backend.AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID, config);
    platform::UseHidBackend(&backend);
    if (Pay_Open(nullptr, "USBHID") != RESULT_SUCCESS) {
        std::printf("hid capture: could not open the simulated pad\n");
        platform::UseHidBackend(nullptr);
        return;
    }
    std::thread capture([] { Tavro_StartCapture(RecordArrivals, 0); });
    while (tavro::Driver().capture_active.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto send = [&backend, pad](const std::vector<uint8_t>& report) { backend.QueueInputMessage(pad, report); };
    MeasureLatency("hid, 200 one-report messages/s", STREAM_REPORTS, STREAM_GAP, send,
                   "a chunk of 15 messages: 70 ms for its first");
    MeasureCpu("hid capture, idle", capture, [] {}, 0);
    MeasureCpu("hid capture, 10 commands", capture, [] { Tavro_ClearSignature(); }, COMMANDS_IN_CPU_RUN);
    Tavro_ExitCapture();
    capture.join();
    Pay_Close();
    platform::UseHidBackend(nullptr);
}

}  // namespace

void RunCaptureBenchmarks() {
    std::printf("capture: latency from the pad sending a report to the callback, CPU of the capturing thread\n");
    RunSerialCapture();
    RunHidCapture();
}
