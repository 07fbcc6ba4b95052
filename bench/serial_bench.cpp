// How long the command exports take over the serial link to the simulated
// pad, and how much of that is the driver's own overhead over the fixed
// floor: the command pause, the reply pause, the quiet interval that ends
// the read of the reply, the empty read that ends the reply, and the bytes'
// time on the wire.

#include "serial_bench.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "call_timing.h"
#include "driver_copy.h"
#include "pty_server.h"

namespace {

constexpr int CALLS_PER_EXPORT = 20;
constexpr int BAUD_RATE = 115200;
constexpr double BITS_PER_BYTE = 10.0;
constexpr Milliseconds COMMAND_PAUSE{100.0};
constexpr Milliseconds REPLY_PAUSE{300.0};
constexpr Milliseconds QUIET_INTERVAL{50.0};
constexpr Milliseconds EMPTY_READ{200.0};
constexpr Milliseconds OVERHEAD_GOAL{2.0};
// A command frame is its three payload bytes and six framing bytes.
constexpr size_t COMMAND_FRAME_LENGTH = 9;
// Every reply frame adds six framing bytes to its status byte and text.
constexpr size_t REPLY_FRAME_OVERHEAD = 7;

struct ExportCase {
    const char* name;
    std::function<TavroResultCode()> call;
    size_t reply_length;
};

Milliseconds WireTime(size_t bytes) { return Milliseconds(1000.0 * BITS_PER_BYTE * double(bytes) / BAUD_RATE); }

void TimeExport(const ExportCase& export_case) {
    const CallTimes times = TimeCalls(CALLS_PER_EXPORT, export_case.call);
    const int failures = times.failures;
    const Milliseconds pauses = COMMAND_PAUSE + REPLY_PAUSE + QUIET_INTERVAL + EMPTY_READ;
    const Milliseconds wire = WireTime(COMMAND_FRAME_LENGTH + export_case.reply_length);
    const double median = times.median_ms;
    const double overhead = median - (pauses + wire).count();
    // A pseudo-terminal moves bytes at once, and on a real line they travel
    // during the reply pause: the overhead over the pauses alone shows what
    // the driver itself adds.
    const double overhead_over_pauses = median - pauses.count();
    std::printf(
        "serial %-20s median %7.2f ms  floor %5.1f ms pauses + %4.2f ms wire  overhead %5.2f ms (%s), "
        "over the pauses alone %5.2f ms%s\n",
        export_case.name, median, pauses.count(), wire.count(), overhead,
        overhead <= OVERHEAD_GOAL.count() ? "within goal" : "over goal", overhead_over_pauses,
        failures > 0 ? "  SOME CALLS FAILED" : "");
}

}  // namespace

void RunSerialBenchmarks() {
    padsim::PadConfig config;
    const size_t version_reply_length = config.version_text.size() + REPLY_FRAME_OVERHEAD;
    padsim::PtyPadServer pad(config);
    serial_test::DriverCopy driver;
    if (!pad.Start() || !driver.WriteSerialConfig(pad.SlavePath(), BAUD_RATE) || !driver.Load() ||
        driver.pay_open(nullptr, "RS232") != RESULT_SUCCESS) {
        std::printf("serial: could not open the simulated pad\n");
        return;
    }
    std::printf("serial: %d calls each at %d baud, goal: median overhead <= %.1f ms\n", CALLS_PER_EXPORT, BAUD_RATE,
                OVERHEAD_GOAL.count());
    const std::vector<ExportCase> cases = {
        {"Pay_GetVersion",
         [&driver] {
             uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
             int32_t length = 0;
             return driver.pay_get_version(text, &length);
         },
         version_reply_length},
        {"Tavro_ClearSignature", [&driver] { return driver.clear_signature(); }, REPLY_FRAME_OVERHEAD},
    };
    for (const ExportCase& export_case : cases) {
        TimeExport(export_case);
    }
    driver.pay_close();
}
