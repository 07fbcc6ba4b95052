/*
 * Runs three captures in turn, each on a thread of its own, while the main thread feeds the
 * simulated pad or sends commands. The sequence number inside each report ties its sending to its
 * arrival: RecordArrivals, called with the pen data, stores a time stamp in the shared arrivals
 * array, and the main thread later reads it from there. The serial run drives a loaded copy of the
 * driver, the two HID runs the driver linked into this program. Because arrivals, the allocation
 * total and the HID backend are shared by the whole program, the runs must not overlap.
 */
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
#include "call_timing.h"
#include "config_file.h"
#include "driver_copy.h"
#include "pty_server.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"

namespace {

using Clock = std::chrono::steady_clock;

// 400 reports 5 ms apart and 20 reports 100 ms apart both send for about 2 s. Report counts must
// stay within the 1024 slots of arrivals.
constexpr int STREAM_REPORTS = 400;
constexpr std::chrono::milliseconds STREAM_GAP{5};
constexpr int SPARSE_REPORTS = 20;
constexpr std::chrono::milliseconds SPARSE_GAP{100};
constexpr std::chrono::seconds CPU_RUN{2};
constexpr int COMMANDS_IN_CPU_RUN = 4;
// The pad's own stream: numbered reports, one per message.
constexpr int PAD_STREAM_REPORTS = 400;
// 400 reports at 200 a second take 2 s, so the wait allows twice that.
constexpr std::chrono::seconds PAD_STREAM_WAIT{4};
// Longer than the HID pen read's time-out, after which the link reads as
// quiet and the chunk is handed over.
constexpr std::chrono::milliseconds QUIET_WAIT{200};
constexpr int BAUD_RATE = 115200;
constexpr uint16_t PAD_VENDOR_ID = 0x1A2B;
constexpr uint16_t PAD_PRODUCT_ID = 0x3C4D;

// What the callback saw: the arrival of each report by its sequence number,
// which travels in the report's x.
std::array<std::atomic<int64_t>, 1024> arrivals;

// Raw clock ticks, so that a stamp fits an atomic integer. The value 0 is kept to mean "not
// arrived".
int64_t Now() { return Clock::now().time_since_epoch().count(); }

// Splits the sequence into its low 7 bits and, shifted left by 3, its next 3 bits, which gives the
// range 0 to 1023. For 300 the bytes are 0x10 and 0x2C, and RecordArrivals joins them again as
// 0x2C | (0x10 << 4) = 44 + 256 = 300.
std::vector<uint8_t> NumberedReport(int sequence) {
    return {0x90, static_cast<uint8_t>(((sequence >> 7) & 7) << 3), static_cast<uint8_t>(sequence & 0x7F), 0x00,
            0x00};
}

// Switching the counting on here, on the capturing thread, leaves what that thread allocated
// before its first delivery out of the total. All reports of one chunk get the same stamp, and
// bytes after the last whole group of five are ignored.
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

// Reports must not exceed the size of arrivals. A report delivered twice counts once, since it
// lands in the same slot.
int DeliveredArrivals(int reports) {
    return static_cast<int>(std::count_if(arrivals.begin(), arrivals.begin() + reports,
                                          [](const std::atomic<int64_t>& arrival) { return arrival.load() != 0; }));
}

// Sends numbered reports with a gap between them and prints how long each
// took to reach the callback.
void MeasureLatency(const char* name, int reports, std::chrono::milliseconds gap,
                    const std::function<void(const std::vector<uint8_t>&)>& send, const char* imposed_wait) {
    ResetArrivals();
    std::vector<int64_t> sent(static_cast<size_t>(reports));
    for (int sequence = 0; sequence < reports; ++sequence) {
        // Stamped before the send, so the time spent inside send is part of the latency.
        sent[static_cast<size_t>(sequence)] = Now();
        send(NumberedReport(sequence));
        std::this_thread::sleep_for(gap);
    }
    // Gives the last reports time to come through. One that arrives later still is left out of the
    // spread and shows up as a lower count, such as 398/400.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<Milliseconds> latencies;
    for (int sequence = 0; sequence < reports; ++sequence) {
        const int64_t arrival = arrivals[static_cast<size_t>(sequence)].load();
        if (arrival != 0) {
            latencies.emplace_back(Clock::duration(arrival - sent[static_cast<size_t>(sequence)]));
        }
    }
    const TimeSpread spread = SpreadOf(latencies);
    std::printf("%-34s %3zu/%3d reports  median %6.1f ms  max %6.1f ms  (imposed: %s)\n", name, latencies.size(),
                reports, spread.median.count(), spread.max.count(), imposed_wait);
}

// Reads the CPU clock of another thread, which must not have been joined yet. Returns -1 when the
// clock can't be read.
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
    // With commands at 0 the loop body is skipped, which also avoids the division by it, and the
    // idle run just sleeps through CPU_RUN.
    const double before = ThreadCpuMilliseconds(capture);
    const auto start = Clock::now();
    for (int i = 0; i < commands; ++i) {
        command();
        std::this_thread::sleep_until(start + CPU_RUN * (i + 1) / commands);
    }
    std::this_thread::sleep_until(start + CPU_RUN);
    const double used = ThreadCpuMilliseconds(capture) - before;
    // The share is taken of the time that really passed, as a slow command can stretch the run
    // past CPU_RUN: 20 ms of CPU in 2000 ms is 1 %.
    const double wall = Milliseconds(Clock::now() - start).count();
    std::printf("%-34s %7.1f ms CPU in %5.1f s: %5.2f %% of a core (goal < 2 %%)\n", name, used, wall / 1000.0,
                100.0 * used / wall);
}

void RunSerialCapture() {
    padsim::PadConfig config;
    config.signature = {padsim::PenSample{false, 0, 0}};
    padsim::PtyPadServer pad(config);
    serial_test::DriverCopy driver;
    // The order matters: the slave path goes into the configuration once the pad has started, and
    // the copy is loaded after its configuration is written.
    if (!pad.Start() || !driver.WriteSerialConfig(pad.SlavePath(), BAUD_RATE) || !driver.Load() ||
        driver.pay_open(nullptr, "RS232") != RESULT_SUCCESS) {
        std::printf("serial capture: could not open the simulated pad\n");
        return;
    }
    // Cleared before the thread exists, so the total belongs to this capture alone.
    ResetCountedAllocations();
    std::thread capture([&driver] {
        driver.start_capture(RecordArrivals, 0);
        // Ends the counting as soon as the capture returns, before the thread winds down.
        CountAllocationsOnThisThread(false);
    });
    // The start exchange: the reply pause and the reply.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto send = [&pad](const std::vector<uint8_t>& report) { pad.SendRaw(report); };
    MeasureLatency("serial, 200 reports/s", STREAM_REPORTS, STREAM_GAP, send,
                   "a read ends at 75 bytes, the last 50 ms after its last byte");
    MeasureLatency("serial, a report every 100 ms", SPARSE_REPORTS, SPARSE_GAP, send, "50 ms interval time-out");
    MeasureCpu("serial capture, idle", capture, [] {}, 0);
    // The command runs on the main thread, whose counting flag is off, so its allocations there
    // don't enter the total.
    MeasureCpu("serial capture, 4 commands", capture, [&driver] { driver.clear_signature(); }, COMMANDS_IN_CPU_RUN);
    // The capture must end before the join, and the total is read after it, when the capturing
    // thread can add nothing more.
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
    // The driver now points at a local object. Each way out of this function therefore sets the
    // backend back to null before the object goes away.
    platform::UseHidBackend(&backend);
    if (Pay_Open(nullptr, "USBHID") != RESULT_SUCCESS) {
        std::printf("hid capture: could not open the simulated pad\n");
        platform::UseHidBackend(nullptr);
        return;
    }
    std::thread capture([] { Tavro_StartCapture(RecordArrivals, 0); });
    // Holds back the first report until the driver marks the capture as active, so start-up time
    // doesn't count as latency.
    while (tavro::Driver().capture_active.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto send = [&backend, pad](const std::vector<uint8_t>& report) { backend.QueueInputMessage(pad, report); };
    MeasureLatency("hid, 200 one-report messages/s", STREAM_REPORTS, STREAM_GAP, send,
                   "a chunk of 15 messages: 70 ms for its first; the last waits 64 ms for quiet");
    MeasureCpu("hid capture, idle", capture, [] {}, 0);
    MeasureCpu("hid capture, 4 commands", capture, [] { Tavro_ClearSignature(); }, COMMANDS_IN_CPU_RUN);
    Tavro_ExitCapture();
    capture.join();
    Pay_Close();
    platform::UseHidBackend(nullptr);
}

// The pad streams numbered reports, each in a message of its own, at 200 a
// second: every one should reach the callback, the last ones once the link
// goes quiet.
void RunHidPadStream() {
    testing_support::WriteConfigFile(testing_support::ProgramDirectory(),
                                     R"(<Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)");
    padsim::SimulatedHidBackend backend;
    padsim::PadConfig config;
    // Here the pad itself produces the numbered reports: x carries the sequence, from which
    // RecordArrivals picks the slot.
    for (uint16_t sequence = 0; sequence < PAD_STREAM_REPORTS; ++sequence) {
        config.signature.push_back({true, sequence, 0});
    }
    const int pad = backend.AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID, config);
    platform::UseHidBackend(&backend);
    if (Pay_Open(nullptr, "USBHID") != RESULT_SUCCESS) {
        std::printf("hid pad stream: could not open the simulated pad\n");
        platform::UseHidBackend(nullptr);
        return;
    }
    // Cleared before the capture starts, because from then on the pad may stream at any moment.
    ResetArrivals();
    std::thread capture([] { Tavro_StartCapture(RecordArrivals, 0); });
    const Clock::time_point deadline = Clock::now() + PAD_STREAM_WAIT;
    const padsim::PadModel& model = backend.Model(pad);
    while (model.ReportsSent() < PAD_STREAM_REPORTS && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(QUIET_WAIT);
    // Counted before the exit and again after the join. The difference is what was handed over
    // only because the capture ended.
    const int before_exit = DeliveredArrivals(PAD_STREAM_REPORTS);
    Tavro_ExitCapture();
    capture.join();
    Pay_Close();
    platform::UseHidBackend(nullptr);
    const int after_exit = DeliveredArrivals(PAD_STREAM_REPORTS);
    // The counts are set against the reports the pad really sent, which can be fewer than 400 if
    // the deadline passed first. The model belongs to the local backend, so it is still valid
    // here.
    std::printf("%-34s %3d/%3zu reports delivered once the link went quiet, %3d/%3zu by the capture's end "
                "(goal: all)\n",
                "hid, pad streaming 200 reports/s", before_exit, model.ReportsSent(), after_exit,
                model.ReportsSent());
}

}  // namespace

void RunCaptureBenchmarks() {
    std::printf("capture: latency from the pad sending a report to the callback, CPU of the capturing thread\n");
    std::printf("(over hid the simulated device reads on the capturing thread and looks again each millisecond: "
                "its CPU time counts there)\n");
    RunSerialCapture();
    RunHidCapture();
    RunHidPadStream();
}
