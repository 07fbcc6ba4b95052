/*
 * Times driver commands on each link, first with the link otherwise quiet and then while a capture
 * takes in a pen stream, and reports each spread against the wire time of the command and its
 * reply. Each round opens a PadSession of its own and walks the table from CommandCases. The round
 * during a capture also collects when each call began and ended, and uses these windows to pick
 * out the pen reports written while a command ran. A session that can't start gives a missing
 * figure.
 */
#include "command_bench.h"

#include <functional>
#include <string>

#include "figures.h"
#include "pen_stream.h"
#include "protocol/commands.h"
#include "tavro_opos.h"

namespace {

constexpr int STREAM_RATE = 200;
// Longer than any run of commands during the capture.
constexpr int STREAM_REPORTS = STREAM_RATE * 60;
// On serial the ink goal is this slack on top of the floor; on HID it is a fixed limit, whatever
// the floor.
constexpr double INK_GOAL_SLACK_MS = 2.0;
constexpr double HID_INK_GOAL_MS = 3.0;

// One command to time: its payload sizes, from which the session works out the floor, and the call
// itself, which returns false on failure.
struct CommandCase {
    const char* name;
    size_t command_payload;
    size_t reply_payload;
    std::function<bool(const driver_loader::DriverExports&)> call;
};

// The text and its length are dropped; the result code alone decides whether the call counts as
// failed.
bool GetVersion(const driver_loader::DriverExports& driver) {
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    return driver.pay_get_version(text, &length) == RESULT_SUCCESS;
}

bool Clear(const driver_loader::DriverExports& driver) { return driver.clear_signature() == RESULT_SUCCESS; }

// Runs on a session that is already open, so it times a repeated open.
bool OpenAgain(const driver_loader::DriverExports& driver, const char* link_name) {
    return driver.pay_open(nullptr, link_name) == RESULT_SUCCESS;
}

// The pad's version reply: the acknowledgement byte and the text.
size_t VersionReplyPayload() { return 1 + padsim::PadConfig{}.version_text.size(); }
constexpr size_t ACK_REPLY_PAYLOAD = 1;

// Median and p99 of a command's calls, each against its goal.
void ReportCommandTimes(const std::string& name, const CallTimes& times, Milliseconds floor) {
    // For a floor of 10 ms the goals are 13 ms for the median and 17 ms for p99. With 20 calls the
    // p99 rank is ceil(19.8) = 20, so p99 is the slowest call; with 3 calls it is too.
    const TimeSpread spread = SpreadOf(times.times);
    const double floor_ms = floor.count();
    ReportFigure({name + " median", "ms", spread.median.count(), floor_ms, 1.2 * floor_ms + 1.0});
    ReportFigure({name + " p99", "ms", spread.p99.count(), floor_ms, 1.5 * floor_ms + 2.0});
    // Failed calls keep their times in the spread above. This extra figure, with a goal of 0,
    // makes them visible as NOT MET.
    if (times.failures > 0) {
        ReportFigure({name + " failed calls", "calls", static_cast<double>(times.failures), 0.0, 0.0});
    }
}

std::vector<CommandCase> CommandCases(const LinkChoice& link, bool with_open) {
    std::vector<CommandCase> cases = {
        {"Pay_GetVersion", tavro::CMD_GET_VERSION.size(), VersionReplyPayload(), GetVersion},
        {"Tavro_ClearSignature", tavro::CMD_CLEAR_SIGNATURE.size(), ACK_REPLY_PAYLOAD, Clear},
    };
    // Left out during a capture. Its floor is that of a version exchange, with the same payload
    // sizes. The lambda copies a pointer to a string literal, which outlives this function.
    if (with_open) {
        const char* link_name = link.kind == LinkKind::Hid ? "USBHID" : "RS232";
        cases.push_back(
            {"Pay_Open", tavro::CMD_GET_VERSION.size(), VersionReplyPayload(),
             [link_name](const driver_loader::DriverExports& driver) { return OpenAgain(driver, link_name); }});
    }
    return cases;
}

void RunOutsideACapture(const LinkChoice& link, const BenchScale& scale) {
    PadSession session(link, padsim::PadConfig{});
    std::string why;
    if (!session.Open(why)) {
        ReportMissing(link.Name() + " commands", why);
        return;
    }
    for (const CommandCase& command : CommandCases(link, true)) {
        const CallTimes times =
            TimeSpacedCalls(scale.command_calls, COMMAND_SPACING, [&] { return command.call(session.Driver()); });
        ReportCommandTimes(link.Name() + " " + command.name, times,
                           session.CommandFloor(command.command_payload, command.reply_payload));
    }
}

void RunDuringACapture(const LinkChoice& link, const BenchScale& scale) {
    padsim::PadConfig pad;
    pad.reports_per_second = STREAM_RATE;
    // 12000 reports last 60 s at 200 a second, while two commands of 20 calls spaced 323 ms apart
    // need about 13 s plus the calls themselves.
    pad.signature = NumberedSignature(STREAM_REPORTS);
    PadSession session(link, pad);
    std::string why;
    // Cleared before the session opens, so that reports from an earlier round can't mix with this
    // one.
    TheStreamRecord().Reset();
    if (!session.Open(why) || !session.StartCapture()) {
        // An empty reason means that the open succeeded and the capture was what failed.
        ReportMissing(link.Name() + " commands during a capture", why.empty() ? "no pen data arrived" : why);
        return;
    }
    CallTimes all_calls;
    for (const CommandCase& command : CommandCases(link, false)) {
        const CallTimes times =
            TimeSpacedCalls(scale.command_calls, COMMAND_SPACING, [&] { return command.call(session.Driver()); });
        ReportCommandTimes(link.Name() + " " + command.name + " during a capture", times,
                           session.CommandFloor(command.command_payload, command.reply_payload));
        // Starts and ends are appended in step, so that equal indexes still describe the same
        // call.
        all_calls.starts.insert(all_calls.starts.end(), times.starts.begin(), times.starts.end());
        all_calls.ends.insert(all_calls.ends.end(), times.ends.begin(), times.ends.end());
    }
    // Reports the pad wrote while a command ran, once they all had time to
    // arrive.
    std::this_thread::sleep_for(COMMAND_SPACING);
    session.EndCapture();
    const std::vector<Milliseconds> latencies =
        TheStreamRecord().LatenciesDuring(STREAM_REPORTS, all_calls.starts, all_calls.ends);
    const std::string name = link.Name() + " ink written during a command p99";
    // SpreadOf gives zeros for an empty set, which would pass as a goal met, so this case is
    // reported as missing.
    if (latencies.empty()) {
        ReportMissing(name, "no pen report left the pad while a command ran");
        return;
    }
    const double floor = session.ReportFloor().count();
    const double goal = link.kind == LinkKind::Hid ? HID_INK_GOAL_MS : floor + INK_GOAL_SLACK_MS;
    ReportFigure({name, "ms", SpreadOf(latencies).p99.count(), floor, goal});
}

}  // namespace

void RunCommandBenchmarks(const std::vector<LinkChoice>& links, const BenchScale& scale) {
    for (const LinkChoice& link : links) {
        // The first session is destroyed when its function returns, before the second one opens
        // the same kind of link.
        RunOutsideACapture(link, scale);
        RunDuringACapture(link, scale);
    }
}
