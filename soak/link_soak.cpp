/*
 * Measures one link by calling the driver's exports and comparing what the pad sent with what the
 * capture callback got. SoakLink opens and closes repeatedly, then keeps one open for the plain
 * captures followed by those with commands. Each Capture blocks a thread of its own in
 * start_capture until End, while the callback adds to one file-wide counter. CaptureOnce zeroes
 * that counter first, so captures must run one after another.
 */
#include "link_soak.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "tavro_opos.h"

namespace soak {
namespace {

using Clock = std::chrono::steady_clock;

// A capture's first pen data comes within a few report times of its start.
constexpr auto FIRST_DATA_BOUND = std::chrono::seconds(5);
constexpr auto FIRST_DATA_POLL = std::chrono::milliseconds(1);
constexpr int PEN_REPORT_SIZE = 5;
constexpr int PAD_EVENT_SIZE = 2;

std::atomic<int64_t> reports_received{0};

void TAVRO_CALL CountReports(const uint8_t* /*data*/, int32_t count, int32_t /*user_value*/) {
    if (count != PAD_EVENT_SIZE) {
        reports_received += count / PEN_REPORT_SIZE;
    }
}

// One capture on its own thread, from its start until End.
class Capture {
public:
    explicit Capture(const driver_loader::DriverExports& exports)
        : driver(exports), thread([this] { driver.start_capture(CountReports, 0); }) {}
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    // A std::thread destroyed while joinable terminates the program, so a capture not yet ended is
    // ended here.
    ~Capture() {
        if (thread.joinable()) {
            End();
        }
    }

    // Polling is enough here: the soak measures, it does not race.
    bool AwaitPenData() const {
        const Clock::time_point deadline = Clock::now() + FIRST_DATA_BOUND;
        while (reports_received.load() == 0) {
            if (Clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(FIRST_DATA_POLL);
        }
        return true;
    }

    bool End() {
        // The exit call must come first: the join waits for start_capture to return.
        const bool ended = driver.exit_capture() == RESULT_SUCCESS;
        thread.join();
        return ended;
    }

private:
    // Must stay declared before thread, whose function reads it through this as soon as it starts.
    const driver_loader::DriverExports& driver;
    std::thread thread;
};

int RunCommands(const driver_loader::DriverExports& driver, int count) {
    int failed = 0;
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    for (int i = 0; i < count; ++i) {
        int32_t length = 0;
        // Even turns ask for the version, odd ones clear: a count of 5 gives 3 and 2.
        const TavroResultCode result = i % 2 == 0 ? driver.pay_get_version(text, &length) : driver.clear_signature();
        failed += result == RESULT_SUCCESS ? 0 : 1;
    }
    return failed;
}

// One capture, with commands from two threads while it streams when
// commands > 0; the pad's reports and the callback's are added up.
void CaptureOnce(const driver_loader::DriverExports& driver, padsim::PadModel& pad, int commands, LinkResult& result) {
    const bool with_commands = commands > 0;
    // Before the capture starts, or its first reports could be wiped and AwaitPenData could see
    // the previous capture's count.
    reports_received = 0;
    Capture capture(driver);
    const bool streaming = capture.AwaitPenData();
    if (with_commands) {
        int failed_first = 0;
        int failed_second = 0;
        // With 7 commands this thread runs 3 and the other 4; each writes its own total, read only
        // after the joins.
        std::thread first([&] { failed_first = RunCommands(driver, commands / 2); });
        std::thread second([&] { failed_second = RunCommands(driver, commands - commands / 2); });
        first.join();
        second.join();
        result.failed_commands += failed_first + failed_second;
    }
    const bool ended = capture.End();
    if (!streaming || !ended) {
        ++result.failed_captures;
    }
    const auto sent = static_cast<int64_t>(pad.ReportsSent());
    const int64_t received = reports_received.load();
    result.reports_sent += sent;
    result.reports_received += received;
    if (!with_commands) {
        result.lost_outside_commands += sent - received;
    }
}

}  // namespace

LinkResult SoakLink(const driver_loader::DriverExports& driver, const char* interface_type, padsim::PadModel& pad,
                    const LinkCounts& counts) {
    LinkResult result;
    for (int i = 0; i < counts.open_close_cycles; ++i) {
        const bool opened = driver.pay_open(nullptr, interface_type) == RESULT_SUCCESS;
        // Called even after a failed open; a cycle adds at most one failure.
        const bool closed = driver.pay_close() == RESULT_SUCCESS;
        result.failed_opens += opened && closed ? 0 : 1;
    }
    if (driver.pay_open(nullptr, interface_type) != RESULT_SUCCESS) {
        ++result.failed_opens;
        return result;
    }
    for (int i = 0; i < counts.captures; ++i) {
        CaptureOnce(driver, pad, 0, result);
    }
    for (int i = 0; i < counts.command_captures; ++i) {
        // The remainder goes to the first captures: 10 commands over 3 captures give 4, 3 and 3. A
        // share of 0 makes a capture without commands.
        const int share =
            counts.commands / counts.command_captures + (i < counts.commands % counts.command_captures ? 1 : 0);
        CaptureOnce(driver, pad, share, result);
    }
    if (driver.pay_close() != RESULT_SUCCESS) {
        ++result.failed_opens;
    }
    return result;
}

}  // namespace soak
