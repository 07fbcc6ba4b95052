/*
 * Pairs two timestamps for each pen report: the pad's write callback stamps it in this process,
 * and a child JVM prints when it took it. Both land in TheStreamRecord(), which is reset before
 * the pad starts and read only after the JVM has exited. The JVM part is compiled only when
 * TAVRO_BRIDGE_BENCH_CLASSPATH is defined; otherwise the figure is reported as missing.
 */
#include "bridge_bench.h"

#include <cstdio>
#include <string>

#include "driver_copy.h"
#include "figures.h"
#include "pen_stream.h"
#include "pty_server.h"

namespace {

constexpr const char* NAME = "bridge, serial 115200, 5 ms poller: ink at 200 reports/s";
constexpr int STREAM_RATE = 200;
constexpr int BAUD_RATE = 115200;
constexpr double POLL_INTERVAL_MS = 5.0;
constexpr double GOAL_SLACK_MS = 3.0;
// The JVM's start and the capture's start come on top of the stream.
constexpr long long EXTRA_SECONDS = 20;

#ifdef TAVRO_BRIDGE_BENCH_CLASSPATH
// Keeps a path with spaces in it one word for the shell that popen starts.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs the JVM's poller on the driver copy, with the bridge's claim in the
// copy's private directory; reads what it took into the stream record.
// False when it did not run to its end.
bool RunPoller(const std::string& driver, int reports, long long seconds) {
    const std::string claim_directory = driver.substr(0, driver.rfind('/'));
    // The assignment in front of the command sets the variable for the JVM alone; this process's
    // environment stays as it was.
    const std::string command = "TAVRO_CLAIM_DIR=" + Quoted(claim_directory) + " " + Quoted(TAVRO_JAVA) +
                                " -Djava.library.path=" + Quoted(TAVRO_BRIDGE_LIBRARY_DIR) + " -cp " +
                                Quoted(TAVRO_BRIDGE_BENCH_CLASSPATH) + " BridgeInkBench " + Quoted(driver) + " " +
                                std::to_string(reports) + " " + std::to_string(seconds);
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) {
        return false;
    }
    bool ended = false;
    int sequence = 0;
    long long nanoseconds = 0;
    char line[128];
    while (std::fgets(line, sizeof line, output) != nullptr) {
        // A line such as "12 3456789" is report 12, taken 3456789 ns after the clock's epoch. The
        // JVM has to read the same clock as padsim::Clock for the latencies to mean anything.
        if (std::sscanf(line, "%d %lld", &sequence, &nanoseconds) == 2) {
            TheStreamRecord().DeliveredSequence(sequence,
                                                padsim::Clock::time_point(std::chrono::nanoseconds(nanoseconds)));
        } else {
            ended = ended || std::string(line) == "end\n";
        }
    }
    // pclose comes first so that the child is waited for even when its "end" line never came.
    return pclose(output) == 0 && ended;
}
#endif

}  // namespace

void RunBridgeBenchmark(const BenchScale& scale) {
#ifdef TAVRO_BRIDGE_BENCH_CLASSPATH
    const int reports = STREAM_RATE * static_cast<int>(scale.stream_time.count());
    padsim::PadConfig pad;
    pad.reports_per_second = STREAM_RATE;
    pad.signature = NumberedSignature(reports);
    padsim::PtyServeOptions options;
    options.paced = true;
    options.pen_report_written = [](const uint8_t* report, padsim::Clock::time_point written) {
        TheStreamRecord().Written(report, written);
    };
    padsim::PtyPadServer server(pad, options);
    // Copied, not loaded: the JVM loads it.
    serial_test::DriverCopy driver;
    TheStreamRecord().Reset();
    if (!server.Start() || !driver.WriteSerialConfig(server.SlavePath(), BAUD_RATE)) {
        ReportMissing(NAME, "could not start the simulated pad");
        return;
    }
    // The full run allows the JVM 10 + 20 = 30 s, the quick one 2 + 20 = 22 s.
    if (!RunPoller(driver.Directory() + "/libTavro_OPOS.so", reports, scale.stream_time.count() + EXTRA_SECONDS)) {
        ReportMissing(NAME, "the JVM's poller failed (is another process holding the pad's claim?)");
        return;
    }
    // The reports before the first one taken waited out the start's exchange.
    const std::vector<Milliseconds> latencies =
        TheStreamRecord().LatenciesDuring(reports, {TheStreamRecord().FirstDelivery(reports)},
                                          {padsim::Clock::time_point::max()});
    const TimeSpread spread = SpreadOf(latencies);
    // A report that just misses a poll waits nearly 5 ms for the next, so the interval stands as
    // the floor and the goal is 5 + 3 = 8 ms.
    ReportFigure({std::string(NAME) + " median", "ms", spread.median.count(), POLL_INTERVAL_MS,
                  POLL_INTERVAL_MS + GOAL_SLACK_MS});
    ReportFigure(
        {std::string(NAME) + " p99", "ms", spread.p99.count(), POLL_INTERVAL_MS, POLL_INTERVAL_MS + GOAL_SLACK_MS});
    ReportFigure(
        {std::string(NAME) + " lost", "reports", static_cast<double>(TheStreamRecord().Lost(reports)), 0.0, 0.0});
#else
    (void)scale;
    ReportMissing(NAME, "built without Java");
#endif
}
