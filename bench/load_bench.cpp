/*
 * Sends commands to the driver while a capture streams at a high rate, and counts the reports lost
 * and the commands that did not succeed. The capture runs on the session's own thread and the
 * commands on the calling one, so both use the link at once. Each case resets the shared record
 * before its session opens.
 */
#include "load_bench.h"

#include <array>
#include <chrono>
#include <string>

#include "figures.h"
#include "pen_stream.h"
#include "tavro_opos.h"

namespace {

constexpr std::chrono::milliseconds SETTLE_TIME{300};

struct LoadCase {
    LinkChoice link;
    int reports_per_second;
};

constexpr std::array<LoadCase, 2> LOAD_CASES = {{
    {{LinkKind::Hid, 0}, 1000},
    {{LinkKind::Serial, 115200}, 2000},
}};

void RunLoad(const LoadCase& load, const BenchScale& scale) {
    const int reports = load.reports_per_second * static_cast<int>(scale.stream_time.count());
    padsim::PadConfig pad;
    pad.reports_per_second = load.reports_per_second;
    pad.signature = NumberedSignature(reports);
    PadSession session(load.link, pad);
    const std::string name = load.link.Name() + " at " + std::to_string(load.reports_per_second) + " reports/s";
    std::string why;
    TheStreamRecord().Reset();
    if (!session.Open(why) || !session.StartCapture()) {
        ReportMissing(name, why.empty() ? "no pen data arrived" : why);
        return;
    }
    int commands = 0;
    int unanswered = 0;
    const auto deadline = std::chrono::steady_clock::now() + scale.stream_time * 2;
    auto next_command = std::chrono::steady_clock::now();
    while (session.Model().ReportsSent() < static_cast<size_t>(reports) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_until(next_command);
        // Counted from this command's start, so after a command slower than the spacing the next
        // one follows at once, but no backlog builds up.
        next_command = std::chrono::steady_clock::now() + COMMAND_SPACING;
        ++commands;
        unanswered += session.Driver().clear_signature() == RESULT_SUCCESS ? 0 : 1;
    }
    // Taken before the settling wait, so that the reports counted here have had that long to
    // arrive. When the deadline cuts a run short, the unsent rest is not counted as lost.
    const size_t sent = session.Model().ReportsSent();
    std::this_thread::sleep_for(SETTLE_TIME);
    session.EndCapture();
    ReportFigure({name + ": reports lost of " + std::to_string(sent), "reports",
                  static_cast<double>(TheStreamRecord().Lost(static_cast<int>(sent))), 0.0, 0.0});
    ReportFigure({name + ": commands unanswered of " + std::to_string(commands), "commands",
                  static_cast<double>(unanswered), 0.0, 0.0});
}

}  // namespace

void RunLoadBenchmarks(const BenchScale& scale) {
    for (const LoadCase& load : LOAD_CASES) {
        RunLoad(load, scale);
    }
}
