// From a command's call during a capture to its frame arriving at the pad:
// the capture loop gives up the link once its current read ends, and that
// read is cut short as soon as the command asks.

#include "command_during_capture_bench.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "call_timing.h"
#include "config_file.h"
#include "driver_copy.h"
#include "pty_server.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int CALLS = 20;
constexpr int BAUD_RATE = 115200;
constexpr uint16_t PAD_VENDOR_ID = 0x1A2B;
constexpr uint16_t PAD_PRODUCT_ID = 0x3C4D;
constexpr Milliseconds GOAL{5.0};
// Before the link hand-off a command paused the capture loop 100 ms first,
// and one that lost the race for the link waited up to 5 s.
constexpr Milliseconds OLD_PAUSE{100.0};
constexpr std::chrono::seconds OLD_STARVED{5};
constexpr int PEN_REPORT_BYTES = 5;
constexpr int PAD_EVENT_BYTES = 2;
constexpr std::chrono::seconds FIRST_DELIVERY_WAIT{3};

std::atomic<int> delivered_reports{0};

void TAVRO_CALL CountReports(const uint8_t*, int32_t count, int32_t) {
    if (count != PAD_EVENT_BYTES) {
        delivered_reports += count / PEN_REPORT_BYTES;
    }
}

// A pad that streams pen reports without a pause for as long as the capture
// runs.
padsim::PadConfig StreamingPad() {
    padsim::PadConfig config;
    for (uint16_t x = 100; x < 900; x += 8) {
        config.signature.push_back({true, x, 500});
    }
    config.repeat_signature = true;
    return config;
}

bool WaitForFirstDelivery() {
    const Clock::time_point deadline = Clock::now() + FIRST_DELIVERY_WAIT;
    while (delivered_reports.load() == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return delivered_reports.load() > 0;
}

struct HandOffTimes {
    // From each call to its payload's arrival at the pad.
    std::vector<Milliseconds> to_pad;
    int failures = 0;
};

// Calls the command CALLS times, each a different moment into the capture
// loop's read.
HandOffTimes MeasureHandOff(const padsim::PadModel& model, const std::function<TavroResultCode()>& command) {
    HandOffTimes times;
    for (int call = 0; call < CALLS; ++call) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + (call * 7) % 31));
        const size_t earlier = model.PayloadArrivalTimes().size();
        const Clock::time_point called = Clock::now();
        times.failures += command() == RESULT_SUCCESS ? 0 : 1;
        const std::vector<Clock::time_point> arrivals = model.PayloadArrivalTimes();
        if (arrivals.size() > earlier) {
            times.to_pad.emplace_back(arrivals[earlier] - called);
        }
    }
    return times;
}

// Once the capture has ended, so that every report it delivers is counted.
void PrintHandOff(const char* link_name, const HandOffTimes& times, const padsim::PadModel& model) {
    const TimeSpread spread = SpreadOf(times.to_pad);
    const bool met = times.to_pad.size() == CALLS && spread.max <= GOAL;
    std::printf("%-6s call to frame at the pad  median %6.2f ms  max %6.2f ms   goal <= %3.1f ms: %-7s  old %3.0f ms, "
                "up to %lld s starved\n",
                link_name, spread.median.count(), spread.max.count(), GOAL.count(), met ? "met" : "NOT MET",
                OLD_PAUSE.count(), static_cast<long long>(OLD_STARVED.count()));
    std::printf("%-6s %zu/%d frames reached the pad, %d calls failed, pen reports delivered %d/%zu\n", link_name,
                times.to_pad.size(), CALLS, times.failures, delivered_reports.load(), model.ReportsSent());
}

void RunOverSerial() {
    padsim::PtyPadServer pad(StreamingPad());
    serial_test::DriverCopy driver;
    if (!pad.Start() || !driver.WriteSerialConfig(pad.SlavePath(), BAUD_RATE) || !driver.Load() ||
        driver.pay_open(nullptr, "RS232") != RESULT_SUCCESS) {
        std::printf("serial: could not open the simulated pad\n");
        return;
    }
    delivered_reports.store(0);
    std::thread capture([&driver] { driver.start_capture(CountReports, 0); });
    const bool streaming = WaitForFirstDelivery();
    const HandOffTimes times =
        streaming ? MeasureHandOff(pad.Model(), [&driver] { return driver.clear_signature(); }) : HandOffTimes{};
    driver.exit_capture();
    capture.join();
    driver.pay_close();
    if (streaming) {
        PrintHandOff("serial", times, pad.Model());
    } else {
        std::printf("serial: no pen data reached the callback\n");
    }
}

void RunOverHid() {
    testing_support::WriteConfigFile(testing_support::ProgramDirectory(),
                                     R"(<Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)");
    padsim::SimulatedHidBackend backend;
    const int pad = backend.AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID, StreamingPad());
    platform::UseHidBackend(&backend);
    if (Pay_Open(nullptr, "USBHID") != RESULT_SUCCESS) {
        std::printf("hid: could not open the simulated pad\n");
        platform::UseHidBackend(nullptr);
        return;
    }
    delivered_reports.store(0);
    std::thread capture([] { Tavro_StartCapture(CountReports, 0); });
    const bool streaming = WaitForFirstDelivery();
    const HandOffTimes times =
        streaming ? MeasureHandOff(backend.Model(pad), [] { return Tavro_ClearSignature(); }) : HandOffTimes{};
    Tavro_ExitCapture();
    capture.join();
    Pay_Close();
    platform::UseHidBackend(nullptr);
    if (streaming) {
        PrintHandOff("hid", times, backend.Model(pad));
    } else {
        std::printf("hid: no pen data reached the callback\n");
    }
}

}  // namespace

void RunCommandDuringCaptureBenchmarks() {
    std::printf("command during a capture, the pad streaming 200 reports/s: %d clears each\n", CALLS);
    RunOverSerial();
    RunOverHid();
}
