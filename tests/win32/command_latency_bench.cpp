// Not a test: under wine, how long commands take during a streaming
// capture on the serial link, against the wire time of the command and its
// reply at the line's rate (TAVRO_TEST_BAUD_RATE, 8N1). Prints median and
// p99 as measured / floor / ratio, as tavro_bench does natively. Runs
// through with_padsim.sh; see the run_win32_command_bench target.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "capture_thread.h"
#include "driver_under_test.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int CALLS = 20;
// The driver keeps its command frames 300 ms apart.
constexpr std::chrono::milliseconds SPACING{323};
// On an 8N1 line each byte goes out with a start and a stop bit around its eight data bits.
constexpr double BITS_PER_BYTE = 10.0;
constexpr size_t FRAME_OVERHEAD = 6;
constexpr size_t COMMAND_PAYLOAD = 3;
constexpr size_t ACK_REPLY_PAYLOAD = 1;
constexpr size_t VERSION_REPLY_PAYLOAD = 1 + 13;  // the acknowledgement and "TAVRO-SIM 1.0"
// Fixed allowance in the goal, on top of a fifth over the floor.
constexpr double GOAL_SLACK_MS = 5.0;

struct CommandCase {
    const char* name;
    size_t reply_payload;
    // True when the driver reports success; a false is counted as a failure, but the call's time
    // still goes into the percentiles.
    bool (*call)(const driver_loader::DriverExports& driver);
};

bool Clear(const driver_loader::DriverExports& driver) { return driver.clear_signature() == RESULT_SUCCESS; }

bool GetVersion(const driver_loader::DriverExports& driver) {
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    return driver.pay_get_version(text, &length) == RESULT_SUCCESS;
}

// Nearest-rank percentile, on a copy because it sorts. With 20 times, 0.5 gives rank 10 (index 9)
// and 0.99 gives ceil(19.8) = 20, the slowest call. The max keeps a fraction of 0 from
// underflowing the index; times must not be empty.
double Percentile(std::vector<double> times, double fraction) {
    std::sort(times.begin(), times.end());
    const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(times.size())));
    return times[std::max<size_t>(rank, 1) - 1];
}

void TimeCommand(const driver_loader::DriverExports& driver, const CommandCase& command, int baud_rate) {
    std::vector<double> times;
    int failures = 0;
    for (int call = 0; call < CALLS; ++call) {
        const Clock::time_point start = Clock::now();
        failures += command.call(driver) ? 0 : 1;
        times.push_back(Milliseconds(Clock::now() - start).count());
        // Counted from the start of the call, so commands begin at least SPACING apart; a call
        // that took longer is followed by the next at once.
        std::this_thread::sleep_until(start + SPACING);
    }
    // For a bare acknowledgement this is 3 + 1 + 2 * 6 = 16 bytes: at 9600 baud a floor of 1000 *
    // 10 * 16 / 9600 = 16.67 ms and a goal of 1.2 * 16.67 + 5 = 25 ms.
    const size_t bytes = COMMAND_PAYLOAD + command.reply_payload + 2 * FRAME_OVERHEAD;
    const double floor = 1000.0 * BITS_PER_BYTE * static_cast<double>(bytes) / baud_rate;
    const double median = Percentile(times, 0.5);
    const double p99 = Percentile(times, 0.99);
    std::printf("wine serial %d %s during a capture median %8.2f / floor %6.2f / ratio %6.2f ms (goal <= %.2f: %s)\n",
                baud_rate, command.name, median, floor, median / floor, 1.2 * floor + GOAL_SLACK_MS,
                median <= 1.2 * floor + GOAL_SLACK_MS ? "met" : "NOT MET");
    std::printf("wine serial %d %s during a capture p99    %8.2f / floor %6.2f / ratio %6.2f ms%s\n", baud_rate,
                command.name, p99, floor, p99 / floor, failures > 0 ? "  SOME CALLS FAILED" : "");
}

}  // namespace

int main() {
    const char* rate_text = std::getenv("TAVRO_TEST_BAUD_RATE");
    const int baud_rate = rate_text != nullptr ? std::atoi(rate_text) : 9600;
    win32_test::DriverUnderTest driver;
    // The exports are usable only once Loaded() is true, so it has to be tested first.
    if (!driver.Loaded() || driver->pay_open(nullptr, "RS232") != RESULT_SUCCESS) {
        std::printf("cannot open the pad through %s\n", driver.Path().c_str());
        return 1;
    }
    {
        // The enclosing block destroys the capture before pay_close is called.
        win32_test::CaptureThread capture(*driver);
        // The timing starts only when pen data is arriving, or the commands would be measured on
        // an idle line.
        if (!capture.WaitForBytes(1, std::chrono::seconds(10))) {
            std::printf("no pen data arrived\n");
            return 1;
        }
        for (const CommandCase& command : {CommandCase{"Tavro_ClearSignature", ACK_REPLY_PAYLOAD, Clear},
                                           CommandCase{"Pay_GetVersion", VERSION_REPLY_PAYLOAD, GetVersion}}) {
            TimeCommand(*driver, command, baud_rate);
        }
        driver->exit_capture();
        capture.WaitForEnd(std::chrono::seconds(5));
    }
    driver->pay_close();
    return 0;
}
