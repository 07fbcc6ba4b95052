// How long the command exports take over a simulated HID pad outside a
// capture, against the time the reply's input reports take to arrive.

#include "hid_bench.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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
constexpr Milliseconds OVERHEAD_GOAL{5.0};
// Before the link hand-off every command paused 100 ms first.
constexpr Milliseconds OLD_FLOOR{100.0};
// A version text whose reply frame takes four input reports.
constexpr size_t LONG_VERSION_LENGTH = 240;

struct ExportCase {
    const char* name;
    std::function<TavroResultCode()> call;
    // Bytes of the pad's reply frame: the reports it takes.
    size_t reply_length;
};

void TimeExport(const ExportCase& export_case) {
    const CallTimes times = TimeCalls(CALLS_PER_EXPORT, export_case.call);
    const size_t reports = (export_case.reply_length + padsim::SIMULATED_CHUNK_SIZE - 1) / padsim::SIMULATED_CHUNK_SIZE;
    const Milliseconds report_time = REPORT_GAP * static_cast<double>(reports - 1);
    const Milliseconds goal = report_time + OVERHEAD_GOAL;
    std::printf("hid %-26s median %6.2f ms  max %6.2f ms   goal <= %5.1f ms: %-7s  old floor %5.1f ms%s\n",
                export_case.name, times.spread.median.count(), times.spread.max.count(), goal.count(),
                times.spread.max <= goal ? "met" : "NOT MET", OLD_FLOOR.count(),
                times.failures > 0 ? "  SOME CALLS FAILED" : "");
}

size_t VersionReplyLength(const padsim::PadConfig& config) {
    return padsim::MakeFrame(std::vector<uint8_t>(1 + config.version_text.size())).size();
}

// Opens the driver on a simulated pad with this config and times the cases.
void TimeExportsOnPad(const padsim::PadConfig& config, const std::vector<ExportCase>& cases) {
    padsim::SimulatedHidBackend backend;
    backend.AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID, config);
    platform::UseHidBackend(&backend);
    if (Pay_Open(nullptr, "USBHID") == RESULT_SUCCESS) {
        for (const ExportCase& export_case : cases) {
            TimeExport(export_case);
        }
        Pay_Close();
    } else {
        std::printf("hid: Pay_Open over the simulated pad failed\n");
    }
    platform::UseHidBackend(nullptr);
}

}  // namespace

void RunHidBenchmarks() {
    testing_support::WriteConfigFile(testing_support::ProgramDirectory(), HID_CONFIG);
    std::printf("hid: a command without a capture, %d calls each (goal: the reply's reports, 1 ms apart, + %.0f ms)\n",
                CALLS_PER_EXPORT, OVERHEAD_GOAL.count());
    uint8_t version_text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t version_length = 0;
    const auto get_version = [&] { return Pay_GetVersion(version_text, &version_length); };

    const padsim::PadConfig short_version;
    const size_t clear_reply_length = padsim::MakeFrame({0x06}).size();
    TimeExportsOnPad(short_version,
                     {{"Pay_GetVersion", get_version, VersionReplyLength(short_version)},
                      {"Tavro_ClearSignature", [] { return Tavro_ClearSignature(); }, clear_reply_length}});
    // A reply of several input reports.
    padsim::PadConfig long_version;
    long_version.version_text = std::string(LONG_VERSION_LENGTH, 'V');
    TimeExportsOnPad(long_version, {{"Pay_GetVersion, 4 reports", get_version, VersionReplyLength(long_version)}});
}
