/*
 * Runs one pad session per link, one after the other, and takes the figures from a single stream.
 * Once the first report has arrived, the allocation count, the delivered count and the capturing
 * thread's CPU time get their starting values; they are read again after the stream has settled
 * and before the capture ends. Latencies and losses come from TheStreamRecord() afterwards.
 */
#include "ink_bench.h"

#include <pthread.h>
#include <time.h>

#include <array>
#include <chrono>
#include <string>

#include "allocation_counter.h"
#include "figures.h"
#include "pen_stream.h"

namespace {

constexpr int STREAM_RATE = 200;
constexpr double INK_GOAL_SLACK_MS = 2.0;
constexpr double HID_INK_GOAL_MS = 3.0;
constexpr double CPU_GOAL_FACTOR = 1.5;
// Longer than a serial read waits for more bytes, so that the last reports sent
// have reached the callback.
constexpr std::chrono::milliseconds SETTLE_TIME{300};

// The capturing thread's CPU time per 1000 reports that each link is held
// to: the figure is printed against this reference, and its goal is at most
// CPU_GOAL_FACTOR times it, so that a capture loop that grows markedly
// dearer shows.
struct CpuReference {
    LinkKind kind;
    int baud_rate;
    double milliseconds_per_1000_reports;
};
constexpr std::array<CpuReference, 3> CPU_REFERENCES = {{
    {LinkKind::Serial, 19200, 121.0},
    {LinkKind::Serial, 115200, 73.0},
    {LinkKind::Hid, 0, 7.1},
}};

// The baud rate is ignored for HID. A link without an entry gives 0, which RunInk takes as having
// no reference to hold the CPU time to.
double CpuReferenceOf(const LinkChoice& link) {
    for (const CpuReference& reference : CPU_REFERENCES) {
        if (reference.kind == link.kind && (link.kind == LinkKind::Hid || reference.baud_rate == link.baud_rate)) {
            return reference.milliseconds_per_1000_reports;
        }
    }
    return 0.0;
}

// Reads another thread's CPU clock, so the thread must not have been joined yet. 2 s and 500000000
// ns give 2500 ms; a failed read gives -1.
double ThreadCpuMilliseconds(std::thread& thread) {
    clockid_t clock;
    timespec time{};
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &time) != 0) {
        return -1.0;
    }
    return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_nsec) / 1e6;
}

void RunInk(const LinkChoice& link, const BenchScale& scale) {
    const int reports = STREAM_RATE * static_cast<int>(scale.stream_time.count());
    padsim::PadConfig pad;
    pad.reports_per_second = STREAM_RATE;
    pad.signature = NumberedSignature(reports);
    PadSession session(link, pad);
    std::string why;
    TheStreamRecord().Reset();
    // Only Open gives a reason, so an empty one here means that StartCapture saw no report.
    if (!session.Open(why) || !session.StartCapture()) {
        ReportMissing(link.Name() + " ink", why.empty() ? "no pen data arrived" : why);
        return;
    }
    // The reports before the first arrival waited out the start's exchange.
    const padsim::Clock::time_point streaming = padsim::Clock::now();
    ResetCountedAllocations();
    const int delivered_before = TheStreamRecord().DeliveredCount();
    // The simulated HID device runs partly on the capturing thread; its share is taken off here
    // and again at the end, leaving the driver's own. On the serial link that share is 0.
    const double cpu_before = ThreadCpuMilliseconds(session.CaptureThread()) - session.SimulatorCpuMilliseconds();
    // Twice the stream's length, 20 s for a 10 s stream, bounds the wait if the pad never sends
    // everything.
    const auto deadline = std::chrono::steady_clock::now() + scale.stream_time * 2;
    while (session.Model().ReportsSent() < static_cast<size_t>(reports) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(SETTLE_TIME);
    // Read before EndCapture, while the thread still has a CPU clock; the allocations are also
    // read before it, so that ending the capture adds none.
    const double cpu_used =
        ThreadCpuMilliseconds(session.CaptureThread()) - session.SimulatorCpuMilliseconds() - cpu_before;
    const int delivered = TheStreamRecord().DeliveredCount() - delivered_before;
    const int allocations = CountedAllocations();
    session.EndCapture();

    const TimeSpread spread =
        SpreadOf(TheStreamRecord().LatenciesDuring(reports, {streaming}, {padsim::Clock::time_point::max()}));
    const double floor = session.ReportFloor().count();
    // HID has a fixed goal, while the serial goal moves with the baud rate through the floor.
    const double goal = link.kind == LinkKind::Hid ? HID_INK_GOAL_MS : floor + INK_GOAL_SLACK_MS;
    const std::string name = link.Name() + " ink at 200 reports/s";
    ReportFigure({name + " median", "ms", spread.median.count(), floor, goal});
    ReportFigure({name + " p99", "ms", spread.p99.count(), floor, goal});
    ReportFigure({name + " lost", "reports", static_cast<double>(TheStreamRecord().Lost(reports)), 0.0, 0.0});
    const double reference = CpuReferenceOf(link);
    // 150 ms over 2000 delivered reports gives 75 ms per 1000; with none delivered the figure is 0
    // instead of a division by zero.
    const double per_1000 = delivered > 0 ? 1000.0 * cpu_used / delivered : 0.0;
    // At 115200 baud the goal is 1.5 * 73 = 109.5 ms. Without a reference the goal is the measured
    // value itself, so the figure cannot miss it.
    ReportFigure({link.Name() + " capture CPU per 1000 reports (floor: reference)", "ms", per_1000, reference,
                  reference > 0.0 ? CPU_GOAL_FACTOR * reference : per_1000});
    ReportFigure({link.Name() + " capture allocations after the first report", "allocations",
                  static_cast<double>(allocations), 0.0, 0.0});
}

}  // namespace

void RunInkBenchmarks(const std::vector<LinkChoice>& links, const BenchScale& scale) {
    for (const LinkChoice& link : links) {
        RunInk(link, scale);
    }
}
