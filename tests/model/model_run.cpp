#include "model_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "api/driver.h"
#include "capture_recorder.h"
#include "protocol/commands.h"
#include "tavro_opos.h"

namespace model_test {
namespace {

using namespace std::chrono_literals;
using hostile_test::Bytes;
using hostile_test::LinkKind;
using hostile_test::PlayedPad;
using hostile_test::SendStep;
using testing_support::CaptureRecorder;
using Clock = std::chrono::steady_clock;

// Its bytes hold runs that would pass for pen reports, so that a copy of the
// reply taken for pen data shows as reports the pad never sent.
const std::string VERSION_TEXT = "M\x80\x11\x22\x33\x44\x80\x11\x5A-7";
// Far beyond any bounded call; one that takes longer is stuck.
constexpr auto CALL_BOUND = 5s;
// Serial command frames leave the driver 300 ms apart; their arrival at the
// pad may seem a little closer.
constexpr auto SPACING_AT_THE_PAD = 280ms;
constexpr unsigned REPORTS_PER_SECOND = 500;
// A serial pad's stream fills at most this share of its line: 10 bits a
// byte at 8N1.
constexpr unsigned LINE_SHARE_PERCENT = 40;
constexpr unsigned BITS_PER_REPORT = 10 * 5;
// Command frames are told apart by their payload's third byte.
constexpr uint8_t VERSION = tavro::CMD_GET_VERSION[2];
constexpr uint8_t CLEAR = tavro::CMD_CLEAR_SIGNATURE[2];
constexpr uint8_t START = tavro::CMD_START_CAPTURE[2];
constexpr uint8_t EXIT = tavro::CMD_EXIT_CAPTURE[2];
constexpr size_t REPORT = 5;
// A close this near the end of a capture may have ended it.
constexpr auto CLOSE_NEAR = 1s;
// When a late reply comes after its command's frame.
constexpr auto LATE_REPLY = 800ms;
// How long a frame may take from a call that wrote it to the pad's reading.
constexpr auto FRAME_READ_BOUND = 200ms;

uint64_t Mix(uint64_t value) {
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

// Pen reports with every free bit used, and a pen-up now and then.
Bytes RandomReport(size_t i) {
    const uint64_t bits = Mix(i);
    return {static_cast<uint8_t>(i % 7 == 0 ? 0x80 : 0x90), static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

// Serial writes of 1 to 12 bytes; HID messages of 5 to 24, as a message
// shorter than a report carries no pen data.
size_t RandomSerialWrite(size_t n) { return 1 + Mix(n + 0x5151) % 12; }
size_t RandomHidMessage(size_t n) { return REPORT + Mix(n + 0x5151) % 20; }

// How many of the command payloads the pad got are of code.
size_t CountOf(const std::vector<Bytes>& commands, uint8_t code) {
    return static_cast<size_t>(std::count_if(commands.begin(), commands.end(), [&](const Bytes& payload) {
        return payload.size() >= 3 && payload[2] == code;
    }));
}

TavroResultCode RefusalResult(uint8_t code) {
    switch (code) {
        case 0xE1:
            return RESULT_PAD_E1;
        case 0xE8:
            return RESULT_PAD_E8;
        case 0x6A:
            return RESULT_PAD_6A_EE;
        case 0x19:
            return RESULT_PAD_19;
        default:
            return RESULT_FAILURE;
    }
}

// What the pad's first answer maps to.
TavroResultCode Expected(Answer answer, uint8_t code) {
    if (answer == Answer::OnTime || answer == Answer::Twice) {
        return RESULT_SUCCESS;
    }
    if (answer == Answer::Refused) {
        return RefusalResult(code);
    }
    return RESULT_FAILURE;
}

std::vector<SendStep> PadSends(Answer answer, uint8_t code, int copy_after_ms, const Bytes& accepted) {
    switch (answer) {
        case Answer::OnTime:
            return {{10, accepted}};
        case Answer::Late:
            return {{static_cast<int>(LATE_REPLY.count()), accepted}};
        case Answer::Twice:
            return {{10, accepted}, {copy_after_ms, accepted}};
        case Answer::Never:
            return {};
        case Answer::Refused:
            return {{10, hostile_test::Refusal(code)}};
        case Answer::CutShort:
            return {{10, Bytes(accepted.begin(), accepted.begin() + 3)}};
        case Answer::Garbage:
            return {{10, {0x55, 0xAA, 0x41, 0x7E, 0x55}}};
    }
    return {};
}

// What the pad sends for one call's frame; taken once that frame came.
struct PlannedAnswer {
    std::vector<SendStep> sends;
    bool taken = false;
};

struct Issued {
    TavroResultCode code;
    // The call's frame reached the pad.
    bool answered;
};

uint8_t CommandCode(Call call) {
    switch (call) {
        case Call::Version:
        case Call::Open:
            return VERSION;
        case Call::Clear:
            return CLEAR;
        case Call::Exit:
            return EXIT;
        default:
            return START;
    }
}

// A capture the run started, and how it ended.
struct CaptureRun {
    std::unique_ptr<CaptureRecorder> recorder;
    size_t span = 0;
    bool ended_by_close = false;
    // Serial: the exit's answer completed the report that was being sent.
    bool report_completed = false;
};

class Run {
public:
    Run(LinkKind link_kind, RunResult& run_result, std::vector<std::vector<SideStep>> side_sequences,
        const SerialLine& line, bool overlapping_calls)
        : link(link_kind), result(run_result), side_steps(std::move(side_sequences)), overlapping(overlapping_calls) {
        pad = PlayedPad::Make(
            link, [this](const Bytes& payload, int) { return PadAnswer(payload); }, line.paced, line.baud_rate);
        driver = std::make_unique<tavro::Driver>(pad->Platform());
        rate = link == LinkKind::Serial
                   ? std::min(REPORTS_PER_SECOND, line.baud_rate * LINE_SHARE_PERCENT / 100 / BITS_PER_REPORT)
                   : REPORTS_PER_SECOND;
        pad->Stream(static_cast<int>(rate), RandomReport,
                    link == LinkKind::Serial ? RandomSerialWrite : RandomHidMessage);
    }
    ~Run() {
        FinishSideCommands();
        driver->Close();
        for (CaptureRun& capture : captures) {
            capture.recorder.reset();
        }
        overlapping_captures.clear();
        driver.reset();
        pad.reset();
    }

    // False once a check failed.
    bool FirstOpen() {
        const std::lock_guard<std::mutex> lock(state_change);
        return Open(Line(" open before the sequence"));
    }
    // The sequence's own step.
    bool Do(const Step& step) { return Perform(step, Line(Describe(step))); }
    bool CheckAtTheEnd();
    bool CheckOverlappingAtTheEnd();
    void StartSideCommands() {
        for (size_t i = 0; i < side_steps.size(); ++i) {
            side_threads.emplace_back([this, i] { SideCommands(i); });
        }
    }
    void FinishSideCommands() {
        sequence_done = true;
        for (std::thread& thread : side_threads) {
            thread.join();
        }
        side_threads.clear();
    }
    bool Failed() {
        const std::lock_guard<std::mutex> lock(record_mutex);
        return !result.failure.empty();
    }

private:
    LinkKind link;
    RunResult& result;
    std::unique_ptr<PlayedPad> pad;
    std::unique_ptr<tavro::Driver> driver;
    std::vector<std::vector<SideStep>> side_steps;
    std::vector<std::thread> side_threads;
    // Exits, starts, closes and opens from any thread overlap, judged by
    // what the driver promises whatever order they take the link in.
    const bool overlapping;
    // The captures of overlapping starts, judged once all have returned.
    std::mutex overlapping_mutex;
    std::vector<std::unique_ptr<CaptureRecorder>> overlapping_captures;
    // Overlapping closes and opens take turns: the pad, told that its line
    // is gone around each close, stops streaming before any later open.
    std::mutex port_mutex;
    // When each overlapping close began and returned; guarded by port_mutex.
    std::vector<std::pair<Clock::time_point, Clock::time_point>> closes;
    // Pen reports a second the pad streams.
    unsigned rate = REPORTS_PER_SECOND;
    std::atomic<bool> sequence_done{false};
    // The planned answers of the calls in flight, by command code. At most
    // one call of each code is in flight, so a frame's answer is its own.
    std::mutex plans_mutex;
    std::map<uint8_t, std::deque<std::shared_ptr<PlannedAnswer>>> plans;
    std::mutex version_calls;
    std::mutex clear_calls;
    // Held by every call that changes what the driver is in (exit, start,
    // close, open), from any thread, so that the model knows that state;
    // versions and clears race with them and each other.
    std::mutex state_change;
    // Guarded by state_change.
    std::vector<CaptureRun> captures;
    bool capturing = false;
    std::atomic<bool> open{false};
    // Counts up as a close or an open begins and as it ends.
    std::atomic<int> port_changes{0};
    std::mutex callback_mutex;
    std::string callback_failure;
    // Guards result: the trace, the failure and the count of calls.
    std::mutex record_mutex;

    std::vector<SendStep> PadAnswer(const Bytes& payload) {
        const std::lock_guard<std::mutex> lock(plans_mutex);
        const uint8_t code = payload.size() >= 3 ? payload[2] : 0;
        std::deque<std::shared_ptr<PlannedAnswer>>& planned = plans[code];
        // Overlapping starts and exits are all accepted at once: which call
        // a frame came from is not known.
        if (overlapping && (code == START || code == EXIT)) {
            return {{10, hostile_test::Ack()}};
        }
        if (planned.empty()) {
            const std::lock_guard<std::mutex> failure_lock(callback_mutex);
            callback_failure = "the pad got a frame no call should have sent (" + std::to_string(payload.size()) +
                               " bytes of payload)";
            return {};
        }
        const std::shared_ptr<PlannedAnswer> answer = planned.front();
        planned.pop_front();
        answer->taken = true;
        return answer->sends;
    }
    std::shared_ptr<PlannedAnswer> Plan(uint8_t code, std::vector<SendStep> sends) {
        const std::lock_guard<std::mutex> lock(plans_mutex);
        plans[code].push_back(std::make_shared<PlannedAnswer>(PlannedAnswer{std::move(sends)}));
        return plans[code].back();
    }
    // Whether the plan's frame came; one that did not is no longer planned.
    // A call cut short by a close may have written its frame just before.
    bool Withdraw(uint8_t code, const std::shared_ptr<PlannedAnswer>& plan, bool wrote_nothing) {
        const Clock::time_point deadline = Clock::now() + (wrote_nothing ? 0ms : FRAME_READ_BOUND);
        std::unique_lock<std::mutex> lock(plans_mutex);
        while (!plan->taken && Clock::now() < deadline) {
            lock.unlock();
            std::this_thread::sleep_for(1ms);
            lock.lock();
        }
        if (!plan->taken) {
            std::deque<std::shared_ptr<PlannedAnswer>>& planned = plans[code];
            planned.erase(std::find(planned.begin(), planned.end(), plan));
        }
        return plan->taken;
    }
    bool Check(bool holds, const std::string& what) {
        const std::lock_guard<std::mutex> lock(record_mutex);
        if (!holds && result.failure.empty()) {
            result.failure = what + " (the pad's answers went out up to " +
                             std::to_string(pad->LongestSendDelay().count()) + " ms behind their plan)";
        }
        return holds;
    }
    // A new line of the trace; returns where it lies.
    size_t Line(const std::string& text) {
        const std::lock_guard<std::mutex> lock(record_mutex);
        result.trace.push_back(text);
        return result.trace.size() - 1;
    }
    void Note(size_t line, const std::string& text) {
        const std::lock_guard<std::mutex> lock(record_mutex);
        result.trace[line] += text;
    }
    template <typename CallBody>
    TavroResultCode Timed(CallBody body) {
        {
            const std::lock_guard<std::mutex> lock(record_mutex);
            ++result.calls;
        }
        const Clock::time_point began = Clock::now();
        const TavroResultCode code = body();
        Check(Clock::now() - began < CALL_BOUND, "a call outlived its bound");
        return code;
    }
    // Makes one command call whose frame the pad answers with sends.
    template <typename CallBody>
    Issued Issue(uint8_t code, std::vector<SendStep> sends, CallBody body) {
        std::unique_lock<std::mutex> kind_lock;
        if (code == VERSION || code == CLEAR) {
            kind_lock = std::unique_lock<std::mutex>(code == VERSION ? version_calls : clear_calls);
        }
        const std::shared_ptr<PlannedAnswer> plan = Plan(code, std::move(sends));
        const TavroResultCode result_code = Timed(body);
        const bool answered =
            Withdraw(code, plan, result_code == RESULT_NOT_OPEN || result_code == RESULT_CAPTURE_ACTIVE);
        return {result_code, answered};
    }
    bool Perform(const Step& step, size_t line);
    bool ChangeState(const Step& step, size_t line);
    bool Overlap(const Step& step, size_t line);
    bool OverlappingExit(size_t line);
    bool OverlappingStart(const Step& step, size_t line);
    bool OverlappingClose(size_t line);
    bool OverlappingOpen(size_t line);
    bool CheckOverlappingCaptures();
    void SideCommands(size_t thread);
    bool Command(const Step& step, size_t line);
    bool Exit(const Step& step, size_t line);
    bool Open(size_t line);
    bool Close(size_t line);
    bool StartCapture(const Step& step, size_t line);
    bool StartWhileClosed(const Step& step, size_t line);
    bool EndCapture(bool by_close, size_t line);
    bool WaitForCaptureSpan(size_t count);
    bool CheckCaptureData(const CaptureRun& capture, size_t line);
    // A start that should have returned by now and has not took something
    // else for the pad's acceptance: the close ends its capture.
    TavroResultCode JoinWithinBound(CaptureRecorder& recorder) {
        const Clock::time_point deadline = Clock::now() + CALL_BOUND;
        while (recorder.Running() && Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        if (!Check(!recorder.Running(), "a start the pad did not accept began a capture")) {
            driver->Close();
        }
        return recorder.Join();
    }
    CaptureRecorder::DeliveryHook Hook(const Step& step);
    void ExitFromCallback();
    bool WaitForCallbackExit(int deliveries, size_t line);
};

CaptureRecorder::DeliveryHook Run::Hook(const Step& step) {
    if (!step.busy_callback && step.exit_from_callback_after == 0) {
        return nullptr;
    }
    auto deliveries = std::make_shared<int>(0);
    return [this, deliveries, busy = step.busy_callback,
            exit_after = step.exit_from_callback_after](const CaptureRecorder::Bytes&) {
        ++*deliveries;
        if (busy && *deliveries % 40 == 0) {
            std::this_thread::sleep_for(30ms);
        }
        if (busy && *deliveries % 100 == 0 && driver->StartCapture(nullptr, 0) != RESULT_CAPTURE_ACTIVE) {
            const std::lock_guard<std::mutex> lock(callback_mutex);
            callback_failure = "a start from inside the callback was not refused";
        }
        if (*deliveries == exit_after) {
            ExitFromCallback();
        }
    };
}

// The pad accepts the exit, finishing the report it was sending first; a
// start from inside after it is still refused, as the capture delivers on.
// The thread that started the capture holds state_change meanwhile.
void Run::ExitFromCallback() {
    const std::shared_ptr<PlannedAnswer> plan = Plan(EXIT, {{10, hostile_test::Ack()}});
    const TavroResultCode code = Timed([&] { return driver->ExitCapture(); });
    const bool answered = Withdraw(EXIT, plan, false);
    const TavroResultCode restarted = driver->StartCapture(nullptr, 0);
    const std::lock_guard<std::mutex> lock(callback_mutex);
    if (code != RESULT_SUCCESS || !answered) {
        callback_failure = "an exit from inside the callback gave " + std::to_string(code) + " (the pad accepted it)";
    } else if (restarted != RESULT_CAPTURE_ACTIVE) {
        callback_failure = "a start from inside the callback after its exit gave " + std::to_string(restarted);
    }
}

// A capture whose callback ends it ends on its own, with all it was sent.
// Each delivery carries at least a report, so they come no slower than the
// stream's reports.
bool Run::WaitForCallbackExit(int deliveries, size_t line) {
    captures.back().report_completed = true;
    const Clock::time_point deadline = Clock::now() + CALL_BOUND + std::chrono::seconds(2 * deliveries) / rate;
    while (captures.back().recorder->Running() && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    return Check(!captures.back().recorder->Running(), "a capture its callback ended went on") &&
           EndCapture(false, line);
}

// A version or a clear gets what the pad answered to its frame; a close or
// an open during it may also cut it short or find the port closed.
bool Run::Command(const Step& step, size_t line) {
    const int changes_before = port_changes;
    const bool was_open = open;
    const Bytes accepted = hostile_test::Ack(step.call == Call::Version ? VERSION_TEXT : "");
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    const Issued issued =
        Issue(CommandCode(step.call), PadSends(step.answer, step.refusal_code, step.copy_after_ms, accepted), [&] {
            return step.call == Call::Version ? driver->GetVersion(text, &length) : driver->ClearSignature();
        });
    const bool port_changed = changes_before % 2 != 0 || port_changes != changes_before;
    const TavroResultCode answered = Expected(step.answer, step.refusal_code);
    const TavroResultCode expected = issued.answered ? answered : static_cast<TavroResultCode>(RESULT_NOT_OPEN);
    Note(line, " -> " + std::to_string(issued.code) + " (want " + std::to_string(expected) + ")" +
                   (port_changed ? " (port closed or opened meanwhile)" : ""));
    bool held = true;
    if (issued.code == RESULT_SUCCESS || !port_changed) {
        held = Check(issued.answered == (was_open || port_changed) && issued.code == expected,
                     "a command got another result than the pad's answer to its frame maps to");
    } else {
        held = Check(issued.code == RESULT_NOT_OPEN || issued.code == RESULT_FAILURE ||
                         (issued.answered && issued.code == answered),
                     "a command cut short by a close or an open gave another result than a failure");
    }
    if (held && step.call == Call::Version && issued.code == RESULT_SUCCESS) {
        held = Check(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)) == VERSION_TEXT,
                     "the version text is not the pad's");
    }
    return held;
}

// An exit sends its frame whether a capture runs or not, and ends the one
// that does whatever the pad answers.
bool Run::Exit(const Step& step, size_t line) {
    const Issued issued = Issue(EXIT, PadSends(step.answer, step.refusal_code, step.copy_after_ms, hostile_test::Ack()),
                                [&] { return driver->ExitCapture(); });
    const TavroResultCode expected = open ? Expected(step.answer, step.refusal_code)
                                          : static_cast<TavroResultCode>(RESULT_NOT_OPEN);
    Note(line, " -> " + std::to_string(issued.code) + " (want " + std::to_string(expected) + ")");
    if (!Check(issued.code == expected, "an exit's result is not what the pad's answer maps to") ||
        !Check(issued.answered == open, "an exit's frame did not reach the pad, or one came while closed")) {
        return false;
    }
    if (!capturing) {
        return true;
    }
    // The pad finishes the report it was sending before its answer; an
    // answer after the exit gave up comes after the capture.
    captures.back().report_completed = step.answer == Answer::OnTime || step.answer == Answer::Twice ||
                                       step.answer == Answer::Refused;
    return EndCapture(false, line);
}

// An open while the port is open replaces the connection; during a capture
// it is refused and sends nothing.
bool Run::Open(size_t line) {
    if (capturing) {
        const Issued issued =
            Issue(VERSION, {{10, hostile_test::Ack(VERSION_TEXT)}}, [&] { return driver->Open(pad->InterfaceName()); });
        Note(line, " -> " + std::to_string(issued.code) + " (a capture runs)");
        return Check(issued.code == RESULT_CAPTURE_ACTIVE && !issued.answered,
                     "an open during a capture was not refused, or sent a frame");
    }
    ++port_changes;
    const Issued issued =
        Issue(VERSION, {{10, hostile_test::Ack(VERSION_TEXT)}}, [&] { return driver->Open(pad->InterfaceName()); });
    Note(line, " -> " + std::to_string(issued.code) + (open ? " (replacing the open connection)" : ""));
    open = Check(issued.code == RESULT_SUCCESS && issued.answered, "the open failed");
    ++port_changes;
    return open;
}

bool Run::Close(size_t line) {
    if (capturing) {
        // The pad's line is gone with the port: it stops streaming.
        pad->EndCaptureOnPad();
        std::this_thread::sleep_for(50ms);
    }
    const bool was_open = open;
    ++port_changes;
    const TavroResultCode code = Timed([&] { return driver->Close(); });
    open = false;
    ++port_changes;
    Note(line, " -> " + std::to_string(code));
    if (!Check(code == (was_open ? RESULT_SUCCESS : RESULT_FAILURE),
               "a close gave another result than 1 when open, 0 when closed")) {
        return false;
    }
    return !capturing || EndCapture(true, line);
}

bool Run::WaitForCaptureSpan(size_t count) {
    const Clock::time_point deadline = Clock::now() + CALL_BOUND;
    while (pad->CaptureSpans().size() < count) {
        if (Clock::now() > deadline) {
            return Check(false, "the pad never began the capture");
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool Run::StartWhileClosed(const Step& step, size_t line) {
    const std::shared_ptr<PlannedAnswer> plan = Plan(START, {{10, hostile_test::Ack()}});
    CaptureRecorder recorder(*driver);
    recorder.Start(Hook(step));
    const TavroResultCode code = JoinWithinBound(recorder);
    Note(line, " -> " + std::to_string(code) + " (closed)");
    return Check(!Withdraw(START, plan, true) && code == RESULT_NOT_OPEN, "a start while closed was not refused");
}

// A start while a capture runs ends it first, as an exit does.
bool Run::StartCapture(const Step& step, size_t line) {
    if (!open) {
        return StartWhileClosed(step, line);
    }
    const bool second = capturing;
    std::shared_ptr<PlannedAnswer> exit_plan;
    if (second) {
        exit_plan = Plan(EXIT, {{10, hostile_test::Ack()}});
    }
    const std::shared_ptr<PlannedAnswer> plan =
        Plan(START, PadSends(step.answer, step.refusal_code, step.copy_after_ms, hostile_test::Ack()));
    CaptureRun capture;
    capture.recorder = std::make_unique<CaptureRecorder>(*driver);
    capture.recorder->Start(Hook(step));
    if (second) {
        Note(line, " (a capture runs)");
        captures.back().report_completed = true;
        capturing = false;
        if (!Check(captures.back().recorder->Join() == RESULT_FAILURE,
                   "the capture a second start ended gave another result") ||
            !CheckCaptureData(captures.back(), line) ||
            !Check(Withdraw(EXIT, exit_plan, false), "a second start sent no exit")) {
            return false;
        }
    }
    if (step.answer != Answer::OnTime) {
        const TavroResultCode code = JoinWithinBound(*capture.recorder);
        Note(line, " -> " + std::to_string(code));
        return Check(Withdraw(START, plan, false), "a start's frame did not reach the pad") &&
               Check(code == Expected(step.answer, step.refusal_code), "a refused start gave another result");
    }
    capture.span = pad->CaptureSpans().size();
    captures.push_back(std::move(capture));
    capturing = true;
    return WaitForCaptureSpan(captures.back().span + 1);
}

bool Run::EndCapture(bool by_close, size_t line) {
    CaptureRun& capture = captures.back();
    capture.ended_by_close = by_close;
    capturing = false;
    const TavroResultCode ended = capture.recorder->Join();
    return Check(ended == RESULT_FAILURE, "an ended capture gave another result than its start's mapping") &&
           CheckCaptureData(capture, line);
}

// The reports the pad streamed during the capture, each delivered once and
// in order; a close may cut the last ones off.
bool Run::CheckCaptureData(const CaptureRun& capture, size_t line) {
    const Bytes streamed = pad->Streamed();
    const std::pair<size_t, size_t> span = pad->CaptureSpans().at(capture.span);
    size_t whole = (span.second - span.first) / REPORT * REPORT;
    // A serial pad completes the report it was sending before an answer, also
    // one due in the moments before a close.
    if (link == LinkKind::Serial && (capture.report_completed || capture.ended_by_close) &&
        whole < span.second - span.first) {
        whole += REPORT;
    }
    {
        const std::lock_guard<std::mutex> lock(record_mutex);
        result.reports_streamed += whole / REPORT;
    }
    const Bytes expected(streamed.begin() + static_cast<long>(span.first),
                         streamed.begin() + static_cast<long>(std::min(streamed.size(), span.first + whole)));
    const Bytes delivered = capture.recorder->DeliveredBytes();
    Note(line, ", " + std::to_string(delivered.size() / REPORT) + " of " + std::to_string(expected.size() / REPORT) +
                   " reports delivered");
    if (capture.ended_by_close) {
        return Check(delivered.size() <= expected.size() &&
                         std::equal(delivered.begin(), delivered.end(), expected.begin()),
                     "a capture ended by a close got reports the pad did not send, or out of order");
    }
    const auto mismatch = std::mismatch(delivered.begin(), delivered.end(), expected.begin(), expected.end());
    return Check(delivered == expected,
                 "a capture did not get exactly the reports the pad streamed during it (from "
                 "byte " +
                     std::to_string(mismatch.first - delivered.begin()) + " on)");
}

// Versions and clears race with everything; a reply cut short or garbled
// would break into a capture's stream, so those wait until no start can
// race them.
bool Run::Perform(const Step& step, size_t line) {
    bool held = true;
    if (overlapping) {
        held = Overlap(step, line);
    } else if ((step.call == Call::Version || step.call == Call::Clear) && step.answer != Answer::CutShort &&
               step.answer != Answer::Garbage) {
        held = Command(step, line);
    } else {
        const std::lock_guard<std::mutex> lock(state_change);
        held = ChangeState(step, line);
    }
    const std::lock_guard<std::mutex> lock(callback_mutex);
    return Check(callback_failure.empty(), callback_failure) && held && !Failed();
}

bool Run::ChangeState(const Step& step, size_t line) {
    switch (step.call) {
        case Call::Version:
        case Call::Clear:
            return Command(step, line);
        case Call::Exit:
            return Exit(step, line);
        case Call::Start:
        case Call::SecondStart:
            if (!StartCapture(step, line)) {
                return false;
            }
            return !capturing || step.exit_from_callback_after == 0 ||
                   WaitForCallbackExit(step.exit_from_callback_after, line);
        case Call::Close:
            return Close(line);
        case Call::Open:
            return Open(line);
    }
    return true;
}

void Run::SideCommands(size_t thread) {
    for (const SideStep& side : side_steps[thread]) {
        std::this_thread::sleep_for(std::chrono::milliseconds(side.pause_ms));
        if (sequence_done) {
            return;
        }
        const Step step{side.call, side.answer, side.refusal_code, side.copy_after_ms, false, 0};
        const size_t line = Line("  [command thread " + std::to_string(thread + 2) + "] " + Describe(side));
        if (!Perform(step, line)) {
            return;
        }
    }
}

// Calls that overlap as a host's threads make them. A cut or garbled reply
// would break into a capture's stream, which any start may begin, so such
// answers become none at all.
bool Run::Overlap(const Step& step, size_t line) {
    switch (step.call) {
        case Call::Version:
        case Call::Clear: {
            Step command = step;
            if (command.answer == Answer::CutShort || command.answer == Answer::Garbage) {
                command.answer = Answer::Never;
            }
            return Command(command, line);
        }
        case Call::Exit:
            Note(line, " (the pad accepts it at once)");
            return OverlappingExit(line);
        case Call::Start:
        case Call::SecondStart:
            Note(line, " (the pad accepts it at once)");
            return OverlappingStart(step, line);
        case Call::Close:
            return OverlappingClose(line);
        case Call::Open:
            return OverlappingOpen(line);
    }
    return true;
}

// The pad accepts every exit: success once its frame came, else the port
// was closed (or closed meanwhile).
bool Run::OverlappingExit(size_t line) {
    const int changes_before = port_changes;
    const bool was_open = open;
    const size_t exits_before = CountOf(pad->Commands(), EXIT);
    const TavroResultCode code = Timed([&] { return driver->ExitCapture(); });
    const bool port_changed = changes_before % 2 != 0 || port_changes != changes_before;
    Note(line, " -> " + std::to_string(code) + (port_changed ? " (port closed or opened meanwhile)" : ""));
    if (code == RESULT_SUCCESS) {
        return Check(CountOf(pad->Commands(), EXIT) > exits_before, "an exit succeeded with no exit frame at the pad");
    }
    return Check((code == RESULT_NOT_OPEN && (!was_open || port_changed)) || (code == RESULT_FAILURE && port_changed),
                 "an exit the pad would accept gave " + std::to_string(code) + " with the port open");
}

// The capture runs on a thread of its own until another call ends it;
// what it got is judged at the end, against the pad's captures.
bool Run::OverlappingStart(const Step& step, size_t line) {
    auto recorder = std::make_unique<CaptureRecorder>(*driver);
    const Step busy_only{step.call, step.answer, step.refusal_code, step.copy_after_ms, step.busy_callback, 0};
    recorder->Start(Hook(busy_only));
    {
        const std::lock_guard<std::mutex> lock(record_mutex);
        ++result.calls;
    }
    const std::lock_guard<std::mutex> lock(overlapping_mutex);
    overlapping_captures.push_back(std::move(recorder));
    Note(line, " (capture " + std::to_string(overlapping_captures.size()) + ")");
    return true;
}

// Around the close the pad is told that its line is gone, also for a
// start it accepted while the close waited.
bool Run::OverlappingClose(size_t line) {
    const std::lock_guard<std::mutex> lock(port_mutex);
    pad->EndCaptureOnPad();
    const bool was_open = open;
    ++port_changes;
    const Clock::time_point began = Clock::now();
    const TavroResultCode code = Timed([&] { return driver->Close(); });
    open = false;
    pad->EndCaptureOnPad();
    closes.emplace_back(began, Clock::now());
    ++port_changes;
    Note(line, " -> " + std::to_string(code));
    return Check(code == (was_open ? RESULT_SUCCESS : RESULT_FAILURE),
                 "a close gave another result than 1 when open, 0 when closed");
}

// An open during a capture is refused and sends nothing; otherwise the
// pad answers its handshake and it succeeds.
bool Run::OverlappingOpen(size_t line) {
    const std::lock_guard<std::mutex> lock(port_mutex);
    ++port_changes;
    const Issued issued =
        Issue(VERSION, {{10, hostile_test::Ack(VERSION_TEXT)}}, [&] { return driver->Open(pad->InterfaceName()); });
    ++port_changes;
    Note(line, " -> " + std::to_string(issued.code));
    if (issued.code == RESULT_CAPTURE_ACTIVE) {
        return Check(!issued.answered && open, "an open refused during a capture sent a frame, or found no port open");
    }
    open = Check(issued.code == RESULT_SUCCESS && issued.answered, "the open failed");
    return open;
}

// Where a capture's first report lies in what the pad streamed, and the
// pad's captures around it, for a failure's message.
std::string WhereInTheStream(const Bytes& delivered, const Bytes& streamed,
                             const std::vector<std::pair<size_t, size_t>>& spans) {
    const size_t first = std::min(delivered.size(), REPORT);
    const auto found =
        std::search(streamed.begin(), streamed.end(), delivered.begin(), delivered.begin() + static_cast<long>(first));
    std::string text = std::to_string(delivered.size()) + " bytes delivered, the first report ";
    text += found == streamed.end() ? "nowhere in the stream"
                                    : "at byte " + std::to_string(found - streamed.begin()) + " of the stream";
    text += "; the pad's captures:";
    for (const std::pair<size_t, size_t>& span : spans) {
        text += " " + std::to_string(span.first) + "-" + std::to_string(span.second);
    }
    return text;
}

// Each capture got exactly the reports of one of the pad's captures, from
// its beginning, in order, and no two the same; every report of a capture
// an exit ended reached a callback. A close may cut the last ones off: one
// near the exit may have cut the exit's exchange short, and so ended the
// capture itself. A capture the pad began around a close may be one of a
// start the close cut short, which the pad accepted after the driver gave
// up on it: the driver cannot know of it, and the next start's capture
// begins within it.
bool Run::CheckOverlappingCaptures() {
    const Bytes streamed = pad->Streamed();
    const std::vector<std::pair<size_t, size_t>> spans = pad->CaptureSpans();
    const std::vector<PlayedPad::CaptureEnd> ends = pad->CaptureEnds();
    std::vector<std::pair<Clock::time_point, Clock::time_point>> close_times;
    {
        const std::lock_guard<std::mutex> lock(port_mutex);
        close_times = closes;
    }
    const auto near_a_close = [&](Clock::time_point when) {
        return std::any_of(close_times.begin(), close_times.end(), [&](const auto& close) {
            return close.first < when + CLOSE_NEAR && close.second + CLOSE_NEAR > when;
        });
    };
    const auto whole_reports = [&](size_t i) {
        const size_t length = spans[i].second - spans[i].first;
        size_t whole = length / REPORT * REPORT;
        // A serial pad completes the report it was sending before an answer.
        if (link == LinkKind::Serial && whole < length) {
            whole += REPORT;
        }
        return std::min(whole, streamed.size() - spans[i].first);
    };
    std::vector<bool> by_exit(spans.size());
    std::vector<bool> unknown_to_the_driver(spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        by_exit[i] = ends[i].ended && ends[i].by_exit && !near_a_close(ends[i].at);
        unknown_to_the_driver[i] = near_a_close(ends[i].began);
    }
    // Where in span i the delivered reports begin: at its first byte, or
    // anywhere in one the driver could not know of; spans[i].second when
    // they are not there.
    const auto delivered_at = [&](size_t i, const Bytes& delivered) {
        const size_t room = std::max(whole_reports(i), spans[i].second - spans[i].first);
        const size_t last_offset = unknown_to_the_driver[i] ? room : 0;
        for (size_t offset = 0; offset <= last_offset && delivered.size() <= room - offset; ++offset) {
            if (std::equal(delivered.begin(), delivered.end(),
                           streamed.begin() + static_cast<long>(spans[i].first + offset))) {
                return spans[i].first + offset;
            }
        }
        return spans[i].second;
    };
    std::vector<bool> delivered_to_one(spans.size(), false);
    for (const std::unique_ptr<CaptureRecorder>& capture : overlapping_captures) {
        const Bytes delivered = capture->DeliveredBytes();
        if (delivered.empty()) {
            continue;
        }
        // A capture the pad ended before it streamed anything begins where
        // the next one does: the one that holds what was delivered is meant.
        size_t i = 0;
        while (i < spans.size() && delivered_at(i, delivered) == spans[i].second) {
            ++i;
        }
        if (!Check(i < spans.size(), "a capture got reports that are not the beginning of one of the pad's captures (" +
                                         WhereInTheStream(delivered, streamed, spans) + ")") ||
            !Check(!delivered_to_one[i], "two captures got the reports of one of the pad's") ||
            !Check(by_exit[i] && delivered_at(i, delivered) == spans[i].first ? delivered.size() == whole_reports(i)
                                                                              : delivered.size() <= whole_reports(i),
                   "a capture got " + std::to_string(delivered.size()) + " bytes of the " +
                       std::to_string(whole_reports(i)) + " the pad streamed during it")) {
            return false;
        }
        delivered_to_one[i] = true;
    }
    size_t reports = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        reports += whole_reports(i) / REPORT;
        if (!Check(delivered_to_one[i] || !by_exit[i] || unknown_to_the_driver[i] || whole_reports(i) == 0,
                   "the reports of a capture an exit ended reached no callback")) {
            return false;
        }
    }
    for (const size_t during : pad->StartsWhileCapturing()) {
        if (!Check(unknown_to_the_driver[during],
                   "the pad got a start while it streamed, with no exit or close before")) {
            return false;
        }
    }
    const std::lock_guard<std::mutex> lock(record_mutex);
    result.reports_streamed += reports;
    return true;
}

// The last capture is ended by an exit, any start still on its way by the
// close; every start then returns within its bound.
bool Run::CheckOverlappingAtTheEnd() {
    const size_t line = Line("exit and close at the end");
    const bool exited = OverlappingExit(line) && OverlappingClose(line);
    for (const std::unique_ptr<CaptureRecorder>& capture : overlapping_captures) {
        const TavroResultCode code = JoinWithinBound(*capture);
        if (!Check(code == RESULT_FAILURE || code == RESULT_NOT_OPEN,
                   "an overlapping start gave " + std::to_string(code))) {
            return false;
        }
    }
    Note(line, ", " + std::to_string(overlapping_captures.size()) + " captures:");
    for (const std::unique_ptr<CaptureRecorder>& capture : overlapping_captures) {
        Note(line, " " + std::to_string(capture->DeliveredBytes().size()) + " bytes");
    }
    std::string commands = "; the pad got:";
    for (const Bytes& payload : pad->Commands()) {
        const uint8_t code = payload.size() >= 3 ? payload[2] : 0;
        commands += code == START ? " start" : code == EXIT ? " exit" : code == VERSION ? " version" : " clear";
    }
    Note(line, commands);
    return exited && CheckOverlappingCaptures();
}

bool Run::CheckAtTheEnd() {
    if (overlapping && !CheckOverlappingAtTheEnd()) {
        return false;
    }
    if (capturing) {
        const size_t line = Line("exit at the end");
        if (!Exit({Call::Exit, Answer::OnTime, 0, 0, false, 0}, line)) {
            return false;
        }
    }
    if (link != LinkKind::Serial) {
        return true;
    }
    const std::vector<Clock::time_point> arrivals = pad->CommandArrivals();
    for (size_t i = 1; i < arrivals.size(); ++i) {
        if (!Check(arrivals[i] - arrivals[i - 1] >= SPACING_AT_THE_PAD, "two command frames came closer than 300 ms")) {
            return false;
        }
    }
    return true;
}

}  // namespace

RunResult RunSequence(LinkKind link, const std::vector<Step>& steps, int length,
                      const std::vector<std::vector<SideStep>>& side_steps, const SerialLine& line, bool overlapping) {
    RunResult result;
    Run run(link, result, side_steps, line, overlapping);
    if (!run.FirstOpen()) {
        result.failed_step = 0;
        return result;
    }
    run.StartSideCommands();
    for (int i = 0; i < length; ++i) {
        if (!run.Do(steps[static_cast<size_t>(i)])) {
            result.failed_step = i;
            run.FinishSideCommands();
            return result;
        }
    }
    run.FinishSideCommands();
    if (run.Failed() || !run.CheckAtTheEnd()) {
        result.failed_step = length;
    }
    return result;
}

}  // namespace model_test
