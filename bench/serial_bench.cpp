// How long the command exports take over the serial link to the simulated
// pad outside a capture, against the pause the driver keeps between a
// command and its reply.

#include "serial_bench.h"

#include <cstdio>
#include <functional>
#include <vector>

#include "call_timing.h"
#include "driver_copy.h"
#include "pty_server.h"

namespace {

constexpr int CALLS_PER_EXPORT = 20;
constexpr int BAUD_RATE = 115200;
constexpr Milliseconds REPLY_PAUSE{300.0};
constexpr Milliseconds OVERHEAD_GOAL{2.0};
// Before the link hand-off a command paused 100 ms, then 300 ms before the
// reply, read the reply until a 50 ms quiet interval and ended with an empty
// 200 ms read.
constexpr Milliseconds OLD_FLOOR{100.0 + 300.0 + 50.0 + 200.0};

struct ExportCase {
    const char* name;
    std::function<TavroResultCode()> call;
};

// The bytes' time on the wire is left out of the goal: a pseudo-terminal
// moves them at once, and on a real line the reply travels during the pause.
void TimeExport(const ExportCase& export_case) {
    const CallTimes times = TimeCalls(CALLS_PER_EXPORT, export_case.call);
    const Milliseconds goal = REPLY_PAUSE + OVERHEAD_GOAL;
    std::printf("serial %-20s median %6.1f ms  max %6.1f ms   goal <= %5.1f ms: %-7s  old floor %5.1f ms%s\n",
                export_case.name, times.spread.median.count(), times.spread.max.count(), goal.count(),
                times.spread.max <= goal ? "met" : "NOT MET", OLD_FLOOR.count(),
                times.failures > 0 ? "  SOME CALLS FAILED" : "");
}

}  // namespace

void RunSerialBenchmarks() {
    padsim::PtyPadServer pad;
    serial_test::DriverCopy driver;
    if (!pad.Start() || !driver.WriteSerialConfig(pad.SlavePath(), BAUD_RATE) || !driver.Load() ||
        driver.pay_open(nullptr, "RS232") != RESULT_SUCCESS) {
        std::printf("serial: could not open the simulated pad\n");
        return;
    }
    std::printf("serial: a command without a capture, %d calls each at %d baud (goal: the %.0f ms reply pause + "
                "%.0f ms)\n",
                CALLS_PER_EXPORT, BAUD_RATE, REPLY_PAUSE.count(), OVERHEAD_GOAL.count());
    const std::vector<ExportCase> cases = {
        {"Pay_GetVersion",
         [&driver] {
             uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
             int32_t length = 0;
             return driver.pay_get_version(text, &length);
         }},
        {"Tavro_ClearSignature", [&driver] { return driver.clear_signature(); }},
    };
    for (const ExportCase& export_case : cases) {
        TimeExport(export_case);
    }
    driver.pay_close();
}
