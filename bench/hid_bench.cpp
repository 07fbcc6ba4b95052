// How long the command exports take over a simulated HID pad, and how much
// of that is the driver's own overhead over the fixed command pause and the
// time the reply's reports take to arrive.

#include "hid_bench.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "api/command_exchange.h"
#include "call_timing.h"
#include "config_file.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"

namespace {

constexpr int CALLS_PER_EXPORT = 20;
constexpr uint16_t PAD_VENDOR_ID = 0x1A2B;
constexpr uint16_t PAD_PRODUCT_ID = 0x3C4D;
constexpr const char* HID_CONFIG =
    R"(<?xml version="1.0"?><Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)";
// The simulated pad sends an input report each millisecond at most.
constexpr Milliseconds REPORT_GAP{1.0};
constexpr Milliseconds OVERHEAD_GOAL{2.0};

struct ExportCase {
    const char* name;
    std::function<TavroResultCode()> call;
    // Bytes of the pad's reply frame: the reports it takes.
    size_t reply_length;
};

void TimeExport(const ExportCase& export_case) {
    const CallTimes times = TimeCalls(CALLS_PER_EXPORT, export_case.call);
    const int failures = times.failures;
    const size_t reports = (export_case.reply_length + padsim::SIMULATED_CHUNK_SIZE - 1) / padsim::SIMULATED_CHUNK_SIZE;
    const Milliseconds pause{0.0};
    const Milliseconds report_time = REPORT_GAP * static_cast<double>(reports - 1);
    const double median = times.median_ms;
    const double overhead = median - (pause + report_time).count();
    std::printf("hid %-22s median %8.2f ms  floor %6.1f ms pause + %4.1f ms reports  overhead %5.2f ms (%s)%s\n",
                export_case.name, median, pause.count(), report_time.count(),
                overhead, overhead <= OVERHEAD_GOAL.count() ? "within goal" : "OVER GOAL",
                failures == 0 ? "" : "  some calls failed");
}

}  // namespace

void RunHidBenchmarks() {
    testing_support::WriteConfigFile(testing_support::ProgramDirectory(), HID_CONFIG);
    padsim::SimulatedHidBackend backend;
    const padsim::PadConfig config;
    backend.AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID, config);
    platform::UseHidBackend(&backend);

    std::printf("hid: %d calls each over the simulated HID pad, goal: median overhead <= %.1f ms\n",
                CALLS_PER_EXPORT, OVERHEAD_GOAL.count());
    if (Pay_Open(nullptr, "USBHID") != RESULT_SUCCESS) {
        std::printf("hid: Pay_Open over the simulated pad failed\n");
        platform::UseHidBackend(nullptr);
        return;
    }
    uint8_t version_text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t version_length = 0;
    const ExportCase cases[] = {
        {"Pay_GetVersion", [&] { return Pay_GetVersion(version_text, &version_length); },
         padsim::MakeFrame(std::vector<uint8_t>(1 + config.version_text.size())).size()},
        {"Tavro_ClearSignature", [] { return Tavro_ClearSignature(); }, padsim::MakeFrame({0x06}).size()},
    };
    for (const ExportCase& export_case : cases) {
        TimeExport(export_case);
    }
    Pay_Close();
    platform::UseHidBackend(nullptr);
}
