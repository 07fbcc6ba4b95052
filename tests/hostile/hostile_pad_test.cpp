// A pad that answers late, twice, byte by byte or not at all, on both links:
// a reply is taken only for the command it answers, every exchange ends
// within its bound, a close cuts a long one short, and no pen report the
// pad streams around such replies is lost.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/driver.h"
#include "capture_recorder.h"
#include "played_pad.h"
#include "tavro_opos.h"

namespace {

using namespace std::chrono_literals;
using hostile_test::Ack;
using hostile_test::Bytes;
using hostile_test::LinkKind;
using hostile_test::PlayedPad;
using hostile_test::PromptAnswer;
using hostile_test::Refusal;
using hostile_test::SendStep;
using testing_support::CaptureRecorder;
using Clock = std::chrono::steady_clock;

const std::string VERSION = "V1";
constexpr uint8_t PAD_REFUSAL = 0xE1;
// Far beyond any bounded exchange; a call that takes longer is stuck.
constexpr auto CALL_BOUND = 5s;

std::string LinkName(LinkKind kind) { return kind == LinkKind::Serial ? "Serial" : "Hid"; }

std::string Version(tavro::Driver& driver, TavroResultCode& result) {
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    result = driver.GetVersion(text, &length);
    return result == RESULT_SUCCESS ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length))
                                    : std::string();
}

std::chrono::milliseconds Took(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
}

class HostilePad : public testing::TestWithParam<LinkKind> {
protected:
    std::unique_ptr<PlayedPad> pad;
    std::unique_ptr<tavro::Driver> driver;

    void TearDown() override {
        if (driver == nullptr) {
            return;
        }
        driver->Close();
        driver.reset();
        pad.reset();
    }

    void Play(hostile_test::Answer answer) {
        pad = PlayedPad::Make(GetParam(), std::move(answer));
        driver = std::make_unique<tavro::Driver>(pad->Platform());
        ASSERT_TRUE(pad->Started());
        ASSERT_EQ(driver->Open(pad->InterfaceName()), RESULT_SUCCESS);
    }
};

// The version request is answered 520 ms late, after the command gave up:
// the next command, which the pad refuses, is not taken as accepted.
TEST_P(HostilePad, LateReplyIsNotTakenForTheNextCommands) {
    Play([](const Bytes& payload, int n) -> std::vector<SendStep> {
        if (n == 1) {
            return {{520, Ack("OLD")}};
        }
        if (n == 2) {
            return {{0, Refusal(PAD_REFUSAL)}};
        }
        return PromptAnswer(payload, VERSION);
    });
    TavroResultCode result = 0xFF;
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(Version(*driver, result), "");
    EXPECT_EQ(result, RESULT_FAILURE);
    EXPECT_GE(Took(asked), 490ms);
    EXPECT_EQ(driver->ClearSignature(), RESULT_PAD_E1);
    EXPECT_EQ(Version(*driver, result), VERSION);
    EXPECT_EQ(result, RESULT_SUCCESS);
}

// The clear is answered 850 ms late, and the connection closed and opened
// again before that answer: it is not taken for the next clear's, which the
// pad refuses 400 ms after it came.
TEST_P(HostilePad, LateReplyIsNotTakenAfterAReopen) {
    Play([](const Bytes& payload, int n) -> std::vector<SendStep> {
        if (n == 1) {
            return {{850, Ack()}};
        }
        if (n == 3) {
            return {{400, Refusal(0xE8)}};
        }
        return PromptAnswer(payload, VERSION);
    });
    EXPECT_EQ(driver->ClearSignature(), RESULT_FAILURE);
    EXPECT_EQ(driver->Close(), RESULT_SUCCESS);
    ASSERT_EQ(driver->Open(pad->InterfaceName()), RESULT_SUCCESS);
    EXPECT_EQ(driver->ClearSignature(), RESULT_PAD_E8);
}

// A reply that never ends: the clear gives up once the longest reply could
// have arrived, and a close from another thread does not wait for it.
TEST_P(HostilePad, EndlessReplyIsBoundedAndACloseCutsItShort) {
    Play([](const Bytes& payload, int n) -> std::vector<SendStep> {
        if (n < 1) {
            return PromptAnswer(payload, VERSION);
        }
        // A frame that announces 500 payload bytes, then a byte every 49 ms.
        std::vector<SendStep> steps = {{0, {0x02, 0xF4, 0x01, 0x06}}};
        for (int i = 0; i < 600; ++i) {
            steps.push_back({49, {0x41}});
        }
        return steps;
    });
    Clock::time_point asked = Clock::now();
    EXPECT_EQ(driver->ClearSignature(), RESULT_FAILURE);
    // 500 ms and the wire time of a 512-byte reply: 45 ms at 115200 baud.
    EXPECT_LT(Took(asked), 1500ms);

    asked = Clock::now();
    auto clear = std::async(std::launch::async, [this] { return driver->ClearSignature(); });
    std::this_thread::sleep_for(200ms);
    const Clock::time_point close_asked = Clock::now();
    EXPECT_EQ(driver->Close(), RESULT_SUCCESS);
    EXPECT_LT(Took(close_asked), 300ms);
    ASSERT_EQ(clear.wait_for(CALL_BOUND), std::future_status::ready);
    EXPECT_EQ(clear.get(), RESULT_FAILURE);
}

// Waits until the pad has received count commands.
bool WaitForCommands(const PlayedPad& played, size_t count) {
    const Clock::time_point deadline = Clock::now() + CALL_BOUND;
    while (played.Commands().size() < count) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The version reply comes in two parts 400 ms apart, and a close from
// another thread comes between them: a reply cut short is no reply, never
// an accepted one with part of the text.
TEST_P(HostilePad, CloseDuringAReplyGivesNoCutText) {
    const Bytes reply = Ack("V2.07-TEST-0123456789ABCDEFGHIJ");
    const Bytes first_part(reply.begin(), reply.begin() + 15);
    const Bytes second_part(reply.begin() + 15, reply.end());
    Play([=](const Bytes& payload, int n) -> std::vector<SendStep> {
        if (n == 1) {
            return {{0, first_part}, {400, second_part}};
        }
        return PromptAnswer(payload, VERSION);
    });
    auto version = std::async(std::launch::async, [this] {
        TavroResultCode result = 0xFF;
        const std::string text = Version(*driver, result);
        return std::make_pair(result, text);
    });
    ASSERT_TRUE(WaitForCommands(*pad, 2));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(driver->Close(), RESULT_SUCCESS);
    ASSERT_EQ(version.wait_for(CALL_BOUND), std::future_status::ready);
    const auto [result, text] = version.get();
    EXPECT_EQ(result, RESULT_FAILURE);
    EXPECT_EQ(text, "");
}

// Pen reports whose free bytes hold frame bytes, in HID messages of 7 bytes
// so that messages begin with any byte of a report, streamed around
// commands that the pad answers at once, late or never.
bool WaitUntilCapturing(const PlayedPad& played) {
    if (!WaitForCommands(played, 2)) {
        return false;
    }
    // The start's reply is on its way; the capture runs once it is in.
    std::this_thread::sleep_for(50ms);
    return true;
}

Bytes NumberedReport(size_t i) {
    static const uint8_t FREE_BYTES[] = {0x02, 0x03, 0x06, 0x80, 0x7A, 0xFF, 0x90, 0x41};
    return {0x90, static_cast<uint8_t>((i >> 7) & 0x3F), static_cast<uint8_t>(i & 0x7F),
            static_cast<uint8_t>((i / 3) & 0x7F), FREE_BYTES[i % sizeof FREE_BYTES]};
}

TEST_P(HostilePad, PenDataAroundRepliesLateRepliesAndSilenceArrivesWhole) {
    Play([](const Bytes& payload, int n) -> std::vector<SendStep> {
        if (n == 4) {
            return {{520, Ack()}};
        }
        if (n == 6) {
            return {};
        }
        return PromptAnswer(payload, VERSION);
    });
    CaptureRecorder recorder(*driver);
    recorder.Start();
    pad->Stream(GetParam() == LinkKind::Hid ? 1000 : 2000, NumberedReport, [](size_t) { return size_t{7}; });
    ASSERT_TRUE(recorder.WaitForDeliveries(1));
    TavroResultCode result = 0xFF;
    EXPECT_EQ(Version(*driver, result), VERSION);         // command 2
    EXPECT_EQ(driver->ClearSignature(), RESULT_SUCCESS);  // 3
    EXPECT_EQ(driver->ClearSignature(), RESULT_FAILURE);  // 4, answered late
    EXPECT_EQ(Version(*driver, result), VERSION);         // 5
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(driver->ClearSignature(), RESULT_FAILURE);  // 6, never answered
    EXPECT_LT(Took(asked), 1500ms);
    EXPECT_EQ(Version(*driver, result), VERSION);  // 7
    pad->StopStreaming();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(driver->ExitCapture(), RESULT_SUCCESS);
    EXPECT_EQ(recorder.Join(), RESULT_FAILURE);

    Bytes streamed = pad->Streamed();
    streamed.resize(streamed.size() - streamed.size() % 5);
    const Bytes delivered = recorder.DeliveredBytes();
    EXPECT_GT(streamed.size(), 1000U);
    EXPECT_EQ(delivered.size(), streamed.size()) << "bytes delivered against bytes streamed";
    EXPECT_TRUE(delivered == streamed) << "the reports delivered differ from those streamed";
    uint32_t dropped = UINT32_MAX;
    EXPECT_EQ(driver->GetDroppedPenBytes(&dropped), RESULT_SUCCESS);
    EXPECT_EQ(dropped, 0U);
}

// The clear is answered twice, the copy 30 ms after the reply: the copy is
// not the answer to the command that follows, at once or a little later,
// outside a capture or during one, which the pad refuses 50 ms after it came
// (after the copy, had the command been written at once).
struct CopyCase {
    const char* name;
    bool during_capture;
    std::chrono::milliseconds pause;
    // The command after the clear is a start, not a second clear.
    bool then_start;
};

TavroResultCode StartWithinBound(tavro::Driver& driver) {
    CaptureRecorder recorder(driver);
    recorder.Start();
    const Clock::time_point deadline = Clock::now() + CALL_BOUND;
    while (recorder.Running() && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(recorder.Running()) << "a start the pad refused began a capture";
    if (recorder.Running()) {
        driver.Close();
    }
    return recorder.Join();
}

TEST_P(HostilePad, SecondCopyOfAReplyIsNotTakenForTheNextCommand) {
    const CopyCase cases[] = {
        {"a clear at once", false, 0ms, false},
        {"a clear 100 ms later", false, 100ms, false},
        {"a start at once", false, 0ms, true},
        {"a clear at once during a capture", true, 0ms, false},
    };
    for (const CopyCase& row : cases) {
        SCOPED_TRACE(row.name);
        const int clear = row.during_capture ? 2 : 1;
        Play([clear](const Bytes& payload, int n) -> std::vector<SendStep> {
            if (n == clear) {
                return {{0, Ack()}, {30, Ack()}};
            }
            if (n == clear + 1) {
                return {{50, Refusal(PAD_REFUSAL)}};
            }
            return PromptAnswer(payload, VERSION);
        });
        CaptureRecorder capture(*driver);
        if (row.during_capture) {
            capture.Start();
            ASSERT_TRUE(WaitUntilCapturing(*pad));
        }
        EXPECT_EQ(driver->ClearSignature(), RESULT_SUCCESS);
        std::this_thread::sleep_for(row.pause);
        EXPECT_EQ(row.then_start ? StartWithinBound(*driver) : driver->ClearSignature(), RESULT_PAD_E1);
        TavroResultCode result = 0xFF;
        EXPECT_EQ(Version(*driver, result), VERSION);
        if (row.during_capture) {
            EXPECT_EQ(driver->ExitCapture(), RESULT_SUCCESS);
            EXPECT_EQ(capture.Join(), RESULT_FAILURE);
        }
        TearDown();
    }
}

// A second start while a capture runs: the pad is told to exit first, so
// that it stops streaming, and the new start's answer, 300 ms late, is what
// the start takes for its reply; then the pad streams to the new capture.
TEST_P(HostilePad, SecondStartExitsTheRunningCaptureOnThePadFirst) {
    constexpr uint8_t EXIT = 0x1F;
    constexpr uint8_t START = 0x10;
    Play([](const Bytes& payload, int n) -> std::vector<SendStep> {
        if (n == 3) {
            return {{300, Ack()}};
        }
        return PromptAnswer(payload, VERSION);
    });
    CaptureRecorder first(*driver);
    first.Start();
    pad->Stream(GetParam() == LinkKind::Hid ? 1000 : 2000, NumberedReport, [](size_t) { return size_t{7}; });
    ASSERT_TRUE(first.WaitForDeliveries(1));
    CaptureRecorder second(*driver);
    second.Start();
    EXPECT_EQ(first.Join(), RESULT_FAILURE) << "the first capture ends as an exit ends it";
    ASSERT_TRUE(second.WaitForDeliveries(1)) << "the second capture receives the pad's pen data";
    const std::vector<Bytes> commands = pad->Commands();
    ASSERT_GE(commands.size(), 4U);
    EXPECT_EQ(commands[2][2], EXIT) << "the pad is told to exit before the second start";
    EXPECT_EQ(commands[3][2], START);
    EXPECT_TRUE(second.Running());
    EXPECT_EQ(driver->ExitCapture(), RESULT_SUCCESS);
    EXPECT_EQ(second.Join(), RESULT_FAILURE);
}

// A reply queued behind more pen messages than the driver once let pass:
// the command finds it, and the messages before it are pen data, in order.
TEST_P(HostilePad, ReplyBehindHundredsOfPenMessagesIsFound) {
    constexpr size_t PEN_MESSAGES = 300;
    Bytes sent;
    for (size_t i = 0; i < PEN_MESSAGES; ++i) {
        const Bytes report = NumberedReport(i);
        sent.insert(sent.end(), report.begin(), report.end());
    }
    Play([sent](const Bytes& payload, int n) -> std::vector<SendStep> {
        if (n != 2) {
            return PromptAnswer(payload, VERSION);
        }
        std::vector<SendStep> steps;
        for (size_t at = 0; at < sent.size(); at += 5) {
            steps.push_back({0, Bytes(sent.begin() + static_cast<long>(at), sent.begin() + static_cast<long>(at + 5))});
        }
        steps.push_back({0, Ack()});
        return steps;
    });
    CaptureRecorder recorder(*driver);
    recorder.Start();
    ASSERT_TRUE(WaitUntilCapturing(*pad));
    EXPECT_EQ(driver->ClearSignature(), RESULT_SUCCESS);
    EXPECT_EQ(driver->ExitCapture(), RESULT_SUCCESS);
    EXPECT_EQ(recorder.Join(), RESULT_FAILURE);
    EXPECT_TRUE(recorder.DeliveredBytes() == sent) << recorder.DeliveredBytes().size() << " bytes delivered";
}

INSTANTIATE_TEST_SUITE_P(Links, HostilePad, testing::Values(LinkKind::Serial, LinkKind::Hid),
                         [](const testing::TestParamInfo<LinkKind>& link) { return LinkName(link.param); });

}  // namespace
