// Three starts at once, on both links: a start that ended the running
// capture with an exit may find that another start began a capture before
// it got on; that capture too ends only after the pad was told to exit, and
// each capture receives exactly the reports the pad streamed during it.
//
// The first restarting start is held right after the turn in which it sent
// its exit, until the other start's capture runs. The hold sits in a
// wrapper around the arbiter's Release, which the linker puts in place of
// the driver's calls to it (--wrap, set in CMakeLists.txt): the driver has
// no pause of its own there to wait in.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/driver.h"
#include "capture_recorder.h"
#include "played_pad.h"
#include "protocol/commands.h"
#include "tavro_opos.h"

namespace {

using namespace std::chrono_literals;
using hostile_test::Bytes;
using hostile_test::LinkKind;
using hostile_test::PlayedPad;
using testing_support::CaptureRecorder;

// Far beyond any bounded call; a wait that takes longer is stuck.
constexpr auto CALL_BOUND = 5s;
constexpr size_t REPORT = 5;
constexpr int REPORTS_PER_SECOND = 500;
constexpr uint8_t START = tavro::CMD_START_CAPTURE[2];
constexpr uint8_t EXIT = tavro::CMD_EXIT_CAPTURE[2];

// Holds the first thread that releases the link once the condition holds,
// until the test lets it go on.
class TurnHold {
public:
    void Arm(std::function<bool()> hold_when) {
        const std::lock_guard<std::mutex> lock(mutex);
        condition = std::move(hold_when);
        held = false;
        let_go = false;
    }
    void Disarm() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            condition = nullptr;
            let_go = true;
        }
        changed.notify_all();
    }
    bool WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, CALL_BOUND, [&] { return held; });
    }
    void LetGo() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            let_go = true;
        }
        changed.notify_all();
    }
    // On the releasing thread, the link already released.
    void AfterRelease() {
        std::unique_lock<std::mutex> lock(mutex);
        if (!condition || held || !condition()) {
            return;
        }
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return let_go; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::function<bool()> condition;
    bool held = false;
    bool let_go = false;
};

TurnHold& Hold() {
    static TurnHold hold;
    return hold;
}

// Lets a held thread go when the test ends, also early, before the
// captures' recorders wait for their threads.
struct LetGoAtTheEnd {
    LetGoAtTheEnd() = default;
    ~LetGoAtTheEnd() { Hold().Disarm(); }
    LetGoAtTheEnd(const LetGoAtTheEnd&) = delete;
    LetGoAtTheEnd& operator=(const LetGoAtTheEnd&) = delete;
};

}  // namespace

// tavro::LinkArbiter::Release(), as the linker names it.
extern "C" void __real__ZN5tavro11LinkArbiter7ReleaseEv(tavro::LinkArbiter* arbiter);
extern "C" void __wrap__ZN5tavro11LinkArbiter7ReleaseEv(tavro::LinkArbiter* arbiter) {
    __real__ZN5tavro11LinkArbiter7ReleaseEv(arbiter);
    Hold().AfterRelease();
}

namespace {

std::string LinkName(LinkKind kind) { return kind == LinkKind::Serial ? "Serial" : "Hid"; }

// Every report different, so that a loss, a repeat or a report given to
// the wrong capture shows.
Bytes NumberedReport(size_t i) {
    return {0x90, static_cast<uint8_t>(i & 0x7F), static_cast<uint8_t>((i >> 7) & 0x7F),
            static_cast<uint8_t>((i >> 14) & 0x7F), 0x10};
}

// Serial writes that split reports; HID messages of two whole reports.
size_t MessageSize(LinkKind link) { return link == LinkKind::Serial ? 7 : 2 * REPORT; }

size_t Count(const std::vector<Bytes>& commands, uint8_t code) {
    return static_cast<size_t>(std::count_if(commands.begin(), commands.end(), [&](const Bytes& payload) {
        return payload.size() >= 3 && payload[2] == code;
    }));
}

// Whether the pad was told to exit between each two starts.
bool ExitBeforeEachNextStart(const std::vector<Bytes>& commands) {
    bool started = false;
    for (const Bytes& payload : commands) {
        const uint8_t code = payload.size() >= 3 ? payload[2] : 0;
        if (code == START && started) {
            return false;
        }
        if (code == START) {
            started = true;
        } else if (code == EXIT) {
            started = false;
        }
    }
    return true;
}

std::string CommandList(const std::vector<Bytes>& commands) {
    std::string list;
    for (const Bytes& payload : commands) {
        const uint8_t code = payload.size() >= 3 ? payload[2] : 0;
        list += code == START ? " start" : code == EXIT ? " exit" : " other";
    }
    return list;
}

class SimultaneousStarts : public testing::TestWithParam<LinkKind> {
protected:
    std::unique_ptr<PlayedPad> pad;
    std::unique_ptr<tavro::Driver> driver;

    void SetUp() override {
        pad = PlayedPad::Make(GetParam(),
                              [](const Bytes& payload, int) { return hostile_test::PromptAnswer(payload, "V1"); });
        driver = std::make_unique<tavro::Driver>(pad->Platform());
        ASSERT_TRUE(pad->Started());
        ASSERT_EQ(driver->Open(pad->InterfaceName()), RESULT_SUCCESS);
        const LinkKind link = GetParam();
        pad->Stream(REPORTS_PER_SECOND, NumberedReport, [link](size_t) { return MessageSize(link); });
    }
    void TearDown() override { driver->Close(); }

    // The reports the pad streamed in its capture'th capture. Each capture
    // here ends with an exit the pad accepts, and a serial pad completes
    // the report it was sending before its answer.
    Bytes StreamedDuring(size_t capture) const {
        const Bytes streamed = pad->Streamed();
        const std::pair<size_t, size_t> span = pad->CaptureSpans().at(capture);
        size_t whole = (span.second - span.first) / REPORT * REPORT;
        if (GetParam() == LinkKind::Serial && whole < span.second - span.first) {
            whole += REPORT;
        }
        return Bytes(streamed.begin() + static_cast<long>(span.first),
                     streamed.begin() + static_cast<long>(std::min(streamed.size(), span.first + whole)));
    }
};

// The second start is held after its exit ended the first capture; the
// third begins a capture meanwhile, which the second, let go, ends with an
// exit before its own start.
TEST_P(SimultaneousStarts, EachCaptureEndsWithAnExitBeforeTheNextStart) {
    CaptureRecorder first(*driver);
    CaptureRecorder second(*driver);
    CaptureRecorder third(*driver);
    const LetGoAtTheEnd let_go;
    Hold().Arm([this] { return Count(pad->Commands(), EXIT) >= 1; });
    first.Start();
    ASSERT_TRUE(first.WaitForDeliveries(1)) << "the first capture did not run";
    second.Start();
    ASSERT_TRUE(Hold().WaitUntilHeld()) << "the second start sent no exit";
    third.Start();
    const bool third_ran = third.WaitForDeliveries(1);
    Hold().LetGo();
    ASSERT_TRUE(third_ran) << "the third start's capture did not run while the second start was held";
    EXPECT_EQ(first.Join(), RESULT_FAILURE);
    EXPECT_EQ(third.Join(), RESULT_FAILURE);
    ASSERT_TRUE(second.WaitForDeliveries(1)) << "the second start's capture did not run";
    EXPECT_EQ(driver->ExitCapture(), RESULT_SUCCESS);
    EXPECT_EQ(second.Join(), RESULT_FAILURE);

    const std::vector<Bytes> commands = pad->Commands();
    EXPECT_TRUE(ExitBeforeEachNextStart(commands)) << "the pad got:" << CommandList(commands);
    EXPECT_EQ(Count(commands, START), 3u) << "the pad got:" << CommandList(commands);
    ASSERT_EQ(pad->CaptureSpans().size(), 3u) << "the pad got:" << CommandList(commands);
    EXPECT_EQ(first.DeliveredBytes(), StreamedDuring(0)) << "the first capture";
    EXPECT_EQ(third.DeliveredBytes(), StreamedDuring(1)) << "the third start's capture";
    EXPECT_EQ(second.DeliveredBytes(), StreamedDuring(2)) << "the second start's capture";
}

INSTANTIATE_TEST_SUITE_P(Links, SimultaneousStarts, testing::Values(LinkKind::Serial, LinkKind::Hid),
                         [](const testing::TestParamInfo<LinkKind>& kind) { return LinkName(kind.param); });

}  // namespace
