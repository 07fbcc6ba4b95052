#include "model_run.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "api/driver.h"
#include "capture_recorder.h"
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
constexpr int REPORTS_PER_SECOND = 500;
constexpr uint8_t START = 0x10;
constexpr uint8_t EXIT = 0x1F;
constexpr size_t REPORT = 5;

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

std::vector<SendStep> PadSends(Answer answer, uint8_t code, const Bytes& accepted) {
    switch (answer) {
        case Answer::OnTime:
            return {{10, accepted}};
        case Answer::Late:
            return {{800, accepted}};
        case Answer::Twice:
            return {{10, accepted}, {30, accepted}};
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
    Run(LinkKind link_kind, RunResult& run_result) : link(link_kind), result(run_result) {
        pad = PlayedPad::Make(link, [this](const Bytes& payload, int) { return PadAnswer(payload); });
        driver = std::make_unique<tavro::Driver>(pad->Platform());
        pad->Stream(REPORTS_PER_SECOND, RandomReport, link == LinkKind::Serial ? RandomSerialWrite : RandomHidMessage);
    }
    ~Run() {
        driver->Close();
        for (CaptureRun& capture : captures) {
            capture.recorder.reset();
        }
        driver.reset();
        pad.reset();
    }

    // False once a check failed.
    bool Open() {
        Plan({{10, hostile_test::Ack(VERSION_TEXT)}});
        open = Check(Timed([&] { return driver->Open(pad->InterfaceName()); }) == RESULT_SUCCESS, "the open failed");
        return open;
    }
    bool Do(const Step& step);
    bool CheckAtTheEnd();

private:
    LinkKind link;
    RunResult& result;
    std::unique_ptr<PlayedPad> pad;
    std::unique_ptr<tavro::Driver> driver;
    std::mutex plans_mutex;
    std::deque<std::vector<SendStep>> plans;
    std::vector<CaptureRun> captures;
    bool capturing = false;
    bool open = false;
    std::mutex callback_mutex;
    std::string callback_failure;

    std::vector<SendStep> PadAnswer(const Bytes& payload) {
        const std::lock_guard<std::mutex> lock(plans_mutex);
        if (plans.empty()) {
            const std::lock_guard<std::mutex> failure_lock(callback_mutex);
            callback_failure = "the pad got a frame no call should have sent (" + std::to_string(payload.size()) +
                               " bytes of payload)";
            return {};
        }
        std::vector<SendStep> sends = plans.front();
        plans.pop_front();
        return sends;
    }
    void Plan(std::vector<SendStep> sends) {
        const std::lock_guard<std::mutex> lock(plans_mutex);
        plans.push_back(std::move(sends));
    }
    bool Check(bool holds, const std::string& what) {
        if (!holds && result.failure.empty()) {
            result.failure = what;
        }
        return holds;
    }
    template <typename CallBody>
    TavroResultCode Timed(CallBody body) {
        ++result.calls;
        const Clock::time_point began = Clock::now();
        const TavroResultCode code = body();
        Check(Clock::now() - began < CALL_BOUND, "a call outlived its bound");
        return code;
    }
    bool Command(const Step& step);
    bool StartCapture(const Step& step, bool second);
    bool EndCapture(bool by_close);
    bool WaitForCaptureSpan(size_t count);
    bool CheckCaptureData(const CaptureRun& capture);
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
    CaptureRecorder::DeliveryHook Hook(bool busy);
};

CaptureRecorder::DeliveryHook Run::Hook(bool busy) {
    if (!busy) {
        return nullptr;
    }
    auto deliveries = std::make_shared<int>(0);
    return [this, deliveries](const CaptureRecorder::Bytes&) {
        ++*deliveries;
        if (*deliveries % 40 == 0) {
            std::this_thread::sleep_for(30ms);
        }
        if (*deliveries % 100 == 0 && driver->StartCapture(nullptr, 0) != RESULT_CAPTURE_ACTIVE) {
            const std::lock_guard<std::mutex> lock(callback_mutex);
            callback_failure = "a start from inside the callback was not refused";
        }
    };
}

bool Run::Command(const Step& step) {
    const Bytes accepted = hostile_test::Ack(step.call == Call::Version ? VERSION_TEXT : "");
    if (open) {
        Plan(PadSends(step.answer, step.refusal_code, accepted));
    }
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    const TavroResultCode code = Timed([&] {
        switch (step.call) {
            case Call::Version:
                return driver->GetVersion(text, &length);
            case Call::Clear:
                return driver->ClearSignature();
            default:
                return driver->ExitCapture();
        }
    });
    const TavroResultCode expected = open ? Expected(step.answer, step.refusal_code)
                                          : static_cast<TavroResultCode>(RESULT_NOT_OPEN);
    result.trace.back() += " -> " + std::to_string(code) + " (want " + std::to_string(expected) + ")";
    // A HID pad's copy of a reply that comes after the next command's frame
    // cannot be told from that command's reply: the HID link has no spacing
    // between commands to read it in. The pad's copy is let come first.
    if (link == LinkKind::Hid && step.answer == Answer::Twice) {
        std::this_thread::sleep_for(100ms);
    }
    if (!Check(code == expected, "the result is not what the pad's answer maps to")) {
        return false;
    }
    if (step.call == Call::Version && code == RESULT_SUCCESS) {
        return Check(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)) == VERSION_TEXT,
                     "the version text is not the pad's");
    }
    if (step.call == Call::Exit && capturing) {
        // The pad finishes the report it was sending before its answer; an
        // answer after the exit gave up comes after the capture.
        captures.back().report_completed = step.answer == Answer::OnTime || step.answer == Answer::Twice ||
                                           step.answer == Answer::Refused;
        return EndCapture(false);
    }
    return true;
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

bool Run::StartCapture(const Step& step, bool second) {
    if (second) {
        Plan({{10, hostile_test::Ack()}});
    }
    Plan(PadSends(step.answer, step.refusal_code, hostile_test::Ack()));
    CaptureRun capture;
    capture.recorder = std::make_unique<CaptureRecorder>(*driver);
    capture.recorder->Start(Hook(step.busy_callback));
    if (step.answer != Answer::OnTime) {
        const TavroResultCode code = JoinWithinBound(*capture.recorder);
        result.trace.back() += " -> " + std::to_string(code);
        return Check(code == Expected(step.answer, step.refusal_code), "a refused start gave another result");
    }
    if (second) {
        captures.back().report_completed = true;
        const TavroResultCode ended = captures.back().recorder->Join();
        if (!Check(ended == RESULT_FAILURE, "the capture a second start ended gave another result") ||
            !CheckCaptureData(captures.back())) {
            return false;
        }
    }
    capture.span = pad->CaptureSpans().size();
    captures.push_back(std::move(capture));
    capturing = true;
    return WaitForCaptureSpan(captures.back().span + 1);
}

bool Run::EndCapture(bool by_close) {
    CaptureRun& capture = captures.back();
    capture.ended_by_close = by_close;
    capturing = false;
    const TavroResultCode ended = capture.recorder->Join();
    return Check(ended == RESULT_FAILURE, "an ended capture gave another result than its start's mapping") &&
           CheckCaptureData(capture);
}

// The reports the pad streamed during the capture, each delivered once and
// in order; a close may cut the last ones off.
bool Run::CheckCaptureData(const CaptureRun& capture) {
    const Bytes streamed = pad->Streamed();
    const std::pair<size_t, size_t> span = pad->CaptureSpans().at(capture.span);
    size_t whole = (span.second - span.first) / REPORT * REPORT;
    if (link == LinkKind::Serial && capture.report_completed && whole < span.second - span.first) {
        whole += REPORT;
    }
    result.reports_streamed += whole / REPORT;
    const Bytes expected(streamed.begin() + static_cast<long>(span.first),
                         streamed.begin() + static_cast<long>(std::min(streamed.size(), span.first + whole)));
    const Bytes delivered = capture.recorder->DeliveredBytes();
    result.trace.back() += ", " + std::to_string(delivered.size() / REPORT) + " of " +
                           std::to_string(expected.size() / REPORT) + " reports delivered";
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

bool Run::Do(const Step& step) {
    result.trace.push_back(Describe(step));
    bool held = true;
    switch (step.call) {
        case Call::Version:
        case Call::Clear:
        case Call::Exit:
            held = Command(step);
            break;
        case Call::Start:
        case Call::SecondStart:
            held = StartCapture(step, step.call == Call::SecondStart);
            break;
        case Call::Close:
            if (capturing) {
                // The pad's line is gone with the port: it stops streaming.
                pad->EndCaptureOnPad();
                std::this_thread::sleep_for(50ms);
            }
            held = Check(Timed([&] { return driver->Close(); }) == RESULT_SUCCESS, "the close failed");
            open = false;
            if (held && capturing) {
                held = EndCapture(true);
            }
            break;
        case Call::Open:
            held = Open();
            break;
    }
    const std::lock_guard<std::mutex> lock(callback_mutex);
    return Check(callback_failure.empty(), callback_failure) && held;
}

bool Run::CheckAtTheEnd() {
    if (capturing) {
        Plan({{10, hostile_test::Ack()}});
        result.trace.push_back("exit at the end");
        captures.back().report_completed = true;
        if (!Check(Timed([&] { return driver->ExitCapture(); }) == RESULT_SUCCESS, "the last exit failed") ||
            !EndCapture(false)) {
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

RunResult RunSequence(LinkKind link, const std::vector<Step>& steps, int length) {
    RunResult result;
    Run run(link, result);
    if (!run.Open()) {
        result.failed_step = 0;
        return result;
    }
    for (int i = 0; i < length; ++i) {
        if (!run.Do(steps[static_cast<size_t>(i)])) {
            result.failed_step = i;
            return result;
        }
    }
    if (!run.CheckAtTheEnd()) {
        result.failed_step = length;
    }
    return result;
}

}  // namespace model_test
