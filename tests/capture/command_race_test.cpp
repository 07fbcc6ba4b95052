// Commands, exits and closes from other threads racing a capture on both
// links, while the simulated pad streams pen data: every call ends within a
// bound with the right result, and no pen report the pad sent is lost.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/driver.h"
#include "capture_recorder.h"
#include "config_file.h"
#include "own_driver.h"
#include "pad_model.h"
#include "pty_server.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::CaptureRecorder;
using namespace std::chrono_literals;

constexpr uint16_t VENDOR_ID = 0x1A2B;
constexpr uint16_t PRODUCT_ID = 0x3C4D;
constexpr int BAUD_RATE = 115200;
// Far more than any call here needs; a call that takes longer is stuck.
constexpr auto CALL_BOUND = 5s;

enum class LinkKind { Serial, Hid };

std::string LinkName(LinkKind kind) { return kind == LinkKind::Serial ? "RS232" : "USBHID"; }

// A pen stroke whose every report is different: report i has x = i % 1024,
// y = i / 1024, so the delivered reports show any loss, repeat or reorder.
std::vector<padsim::PenSample> NumberedStroke(int reports) {
    std::vector<padsim::PenSample> samples;
    for (int i = 0; i < reports; ++i) {
        samples.push_back({true, static_cast<uint16_t>(i % 1024), static_cast<uint16_t>(i / 1024)});
    }
    return samples;
}

// The simulated pad on the chosen link, and a driver whose configuration
// file points at it.
class SimulatedPad {
public:
    SimulatedPad(LinkKind link_kind, const padsim::PadConfig& config) : kind(link_kind) {
        if (kind == LinkKind::Serial) {
            server = std::make_unique<padsim::PtyPadServer>(config);
            started = server->Start() && padsim::WriteSerialConfig(directory.Path(), server->SlavePath(), BAUD_RATE);
        } else {
            hid_pad = backend.AddDevice(VENDOR_ID, PRODUCT_ID, config);
            // A reply's first report begins with the frame's start byte,
            // which no pen report does; the first reply the driver reads
            // while the pad captures is its answer to the start.
            backend.SetReportObserver(hid_pad, [this, model = &backend.Model(hid_pad)](const Bytes& report,
                                                                                       padsim::Clock::time_point) {
                if (report.size() > 2 && report[2] == 0x02 && model->Capturing()) {
                    start_answer_read = true;
                }
            });
            directory.Write(R"(<Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)");
            started = true;
        }
    }
    ~SimulatedPad() { driver.Close(); }

    bool Started() const { return started; }
    tavro::Driver& Driver() { return driver; }
    padsim::PadModel& Model() { return kind == LinkKind::Serial ? server->Model() : backend.Model(hid_pad); }
    // Keeps the start's exchange going long enough for another thread to
    // come in during it (on the serial link the pad's answer time does), and
    // back to full speed.
    void SlowReplies(bool slow) {
        if (kind == LinkKind::Hid) {
            backend.SetReportDelay(hid_pad, slow ? 100ms : 1ms);
        }
    }
    // Whether the driver has read the pad's answer to the start: on HID,
    // whose replies SlowReplies slows, once it has; on the serial link at
    // once.
    bool StartAnswerRead() const { return kind == LinkKind::Serial || start_answer_read.load(); }
    // How many times the pad received the command.
    int Received(uint8_t command) {
        int received = 0;
        for (const Bytes& payload : Model().ReceivedPayloads()) {
            received += payload.size() >= 3 && payload[2] == command ? 1 : 0;
        }
        return received;
    }

private:
    LinkKind kind;
    const testing_support::ConfigDirectory directory;
    std::unique_ptr<padsim::PtyPadServer> server;
    padsim::SimulatedHidBackend backend;
    int hid_pad = -1;
    bool started = false;
    std::atomic<bool> start_answer_read{false};
    // On the serial link, the system's serial backend reaches the
    // pseudo-terminal.
    tavro::Driver driver{testing_support::OwnPlatform(backend, directory.Path())};
};

padsim::PadConfig StreamingPad() {
    padsim::PadConfig config;
    config.signature = NumberedStroke(100000);
    return config;
}

// Runs call on a thread of its own; false when it did not end within the
// bound.
bool EndsWithin(const std::function<void()>& call) {
    auto done = std::async(std::launch::async, call);
    return done.wait_for(CALL_BOUND) == std::future_status::ready;
}

bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + CALL_BOUND;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

size_t DeliveredReports(const CaptureRecorder& recorder) {
    size_t bytes = 0;
    for (const Bytes& delivery : recorder.Deliveries()) {
        bytes += delivery.size();
    }
    return bytes / 5;
}

struct RaceCase {
    const char* name;
    // What another thread does once the pad has the start command, with the
    // start's exchange still under way; the capture must end by itself
    // afterwards, or the case ends it.
    std::function<void(tavro::Driver&)> during_start;
};

void ExpectVersion(tavro::Driver& driver) {
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    ASSERT_EQ(driver.GetVersion(text, &length), RESULT_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)), "TAVRO-SIM 1.0");
}

const RaceCase RACE_CASES[] = {
    {"VersionThenExit",
     [](tavro::Driver& driver) {
         ExpectVersion(driver);
         EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
     }},
    {"ClearThenExit",
     [](tavro::Driver& driver) {
         EXPECT_EQ(driver.ClearSignature(), RESULT_SUCCESS);
         EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
     }},
    {"Exit", [](tavro::Driver& driver) { EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS); }},
    {"Close", [](tavro::Driver& driver) { EXPECT_EQ(driver.Close(), RESULT_SUCCESS); }},
    {"FailedOpenThenExit",
     [](tavro::Driver& driver) {
         // The capture has begun by the time the open gets the link.
         EXPECT_EQ(driver.Open("bogus"), RESULT_CAPTURE_ACTIVE);
         EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
     }},
};

class CommandRace : public testing::TestWithParam<std::tuple<LinkKind, RaceCase>> {};

TEST_P(CommandRace, DuringTheStartEveryCallEndsAndTheDriverStaysUsable) {
    const LinkKind kind = std::get<0>(GetParam());
    const RaceCase& race = std::get<1>(GetParam());
    SimulatedPad pad(kind, StreamingPad());
    tavro::Driver& driver = pad.Driver();
    ASSERT_TRUE(pad.Started());
    ASSERT_EQ(driver.Open(LinkName(kind).c_str()), RESULT_SUCCESS);
    pad.SlowReplies(true);

    CaptureRecorder recorder(driver);
    recorder.Start();
    ASSERT_TRUE(WaitUntil([&] { return pad.Received(padsim::COMMAND_START) == 1; }));
    auto during_start = std::async(std::launch::async, [&] { race.during_start(driver); });
    // Once the start's reply is in, the pad streams at full speed again.
    WaitUntil([&] { return pad.StartAnswerRead() || during_start.wait_for(0s) == std::future_status::ready; });
    pad.SlowReplies(false);
    EXPECT_EQ(during_start.wait_for(CALL_BOUND), std::future_status::ready) << race.name << " did not end";
    TavroResultCode start_result = 0xFF;
    ASSERT_TRUE(EndsWithin([&] { start_result = recorder.Join(); })) << "the capture did not end";
    // The pad's plain acknowledgement of the start maps to 0.
    EXPECT_EQ(start_result, RESULT_FAILURE);

    // Nothing is left stuck: the driver opens, answers and closes again.
    EXPECT_TRUE(EndsWithin([&] {
        ASSERT_EQ(driver.Open(LinkName(kind).c_str()), RESULT_SUCCESS);
        EXPECT_EQ(driver.ClearSignature(), RESULT_SUCCESS);
        EXPECT_EQ(driver.Close(), RESULT_SUCCESS);
    }));
}

std::string RaceName(const testing::TestParamInfo<std::tuple<LinkKind, RaceCase>>& race) {
    return std::string(std::get<0>(race.param) == LinkKind::Serial ? "Serial" : "Hid") + std::get<1>(race.param).name;
}

INSTANTIATE_TEST_SUITE_P(Links, CommandRace,
                         testing::Combine(testing::Values(LinkKind::Serial, LinkKind::Hid),
                                          testing::ValuesIn(RACE_CASES)),
                         RaceName);

class CaptureBesideCommands : public testing::TestWithParam<LinkKind> {
protected:
    void OpenAndStart(SimulatedPad& pad, CaptureRecorder& recorder, CaptureRecorder::DeliveryHook hook = nullptr) {
        ASSERT_TRUE(pad.Started());
        ASSERT_EQ(pad.Driver().Open(LinkName(GetParam()).c_str()), RESULT_SUCCESS);
        recorder.Start(std::move(hook));
        ASSERT_TRUE(recorder.WaitForDeliveries(1));
    }
};

TEST_P(CaptureBesideCommands, ExitFromTheCallbackEndsTheCapture) {
    SimulatedPad pad(GetParam(), StreamingPad());
    tavro::Driver& driver = pad.Driver();
    CaptureRecorder recorder(driver);
    std::atomic<int> exits{0};
    std::atomic<TavroResultCode> exit_result{0};
    OpenAndStart(pad, recorder, [&](const Bytes&) {
        if (exits++ == 0) {
            exit_result = driver.ExitCapture();
        }
    });
    ASSERT_TRUE(EndsWithin([&] { recorder.Join(); }));
    EXPECT_EQ(exit_result.load(), RESULT_SUCCESS);
}

TEST_P(CaptureBesideCommands, CommandsFromTwoThreadsAtOnceAllSucceed) {
    SimulatedPad pad(GetParam(), StreamingPad());
    tavro::Driver& driver = pad.Driver();
    CaptureRecorder recorder(driver);
    OpenAndStart(pad, recorder);
    auto commands = [&driver] {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(driver.ClearSignature(), RESULT_SUCCESS);
            ExpectVersion(driver);
        }
    };
    EXPECT_TRUE(EndsWithin([&] {
        std::thread other(commands);
        commands();
        other.join();
    }));
    EXPECT_EQ(pad.Model().ClearCount(), 6);
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
    EXPECT_TRUE(EndsWithin([&] { recorder.Join(); }));
}

TEST_P(CaptureBesideCommands, CloseWhileACommandWaitsEndsBoth) {
    SimulatedPad pad(GetParam(), StreamingPad());
    tavro::Driver& driver = pad.Driver();
    CaptureRecorder recorder(driver);
    OpenAndStart(pad, recorder);
    std::atomic<TavroResultCode> clear_result{0};
    std::thread clear([&] { clear_result = driver.ClearSignature(); });
    EXPECT_TRUE(EndsWithin([&driver] { EXPECT_EQ(driver.Close(), RESULT_SUCCESS); }));
    clear.join();
    // Served before the close, cut short by it (no reply), or found the
    // connection closed.
    EXPECT_TRUE(clear_result.load() == RESULT_SUCCESS || clear_result.load() == RESULT_FAILURE ||
                clear_result.load() == RESULT_NOT_OPEN)
        << int{clear_result.load()};
    EXPECT_TRUE(EndsWithin([&] { recorder.Join(); }));
}

TEST_P(CaptureBesideCommands, EveryReportSentOutsideTheRepliesArrivesOnceAndInOrder) {
    SimulatedPad pad(GetParam(), StreamingPad());
    tavro::Driver& driver = pad.Driver();
    CaptureRecorder recorder(driver);
    OpenAndStart(pad, recorder);
    ASSERT_TRUE(WaitUntil([&] { return DeliveredReports(recorder) >= 20; }));
    ExpectVersion(driver);
    EXPECT_EQ(driver.ClearSignature(), RESULT_SUCCESS);
    const size_t before_last_commands = DeliveredReports(recorder);
    ASSERT_TRUE(WaitUntil([&] { return DeliveredReports(recorder) >= before_last_commands + 20; }));
    ExpectVersion(driver);
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
    ASSERT_TRUE(EndsWithin([&] { recorder.Join(); }));

    const size_t sent = pad.Model().ReportsSent();
    const Bytes all_sent = padsim::SignatureReports(NumberedStroke(static_cast<int>(sent)));
    const Bytes delivered = recorder.DeliveredBytes();
    EXPECT_GE(sent, 40U);
    EXPECT_EQ(delivered.size() / 5, sent) << "reports delivered against reports sent";
    EXPECT_TRUE(delivered == all_sent) << "the reports delivered differ from those sent";
}

// Commands back to back from two threads for longer than the pen data that
// commands meet can wait for the loop: the loop still delivers it meanwhile.
TEST_P(CaptureBesideCommands, EveryReportArrivesWhileTwoThreadsKeepTheLinkBusy) {
    SimulatedPad pad(GetParam(), StreamingPad());
    tavro::Driver& driver = pad.Driver();
    CaptureRecorder recorder(driver);
    OpenAndStart(pad, recorder);
    const auto until = std::chrono::steady_clock::now() + 6s;
    std::atomic<int> failed{0};
    auto commands = [&] {
        while (std::chrono::steady_clock::now() < until) {
            failed += driver.ClearSignature() == RESULT_SUCCESS ? 0 : 1;
        }
    };
    std::thread other(commands);
    commands();
    other.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
    ASSERT_TRUE(EndsWithin([&] { recorder.Join(); }));

    const size_t sent = pad.Model().ReportsSent();
    const Bytes delivered = recorder.DeliveredBytes();
    EXPECT_EQ(delivered.size() / 5, sent) << "reports delivered against reports sent";
    EXPECT_TRUE(delivered == padsim::SignatureReports(NumberedStroke(static_cast<int>(sent))));
}

// A capture ended while its callback is still busy, a new capture started
// from another thread meanwhile, and commands from a third: the first
// capture returns once its callback does, with every report the pad sent
// during it and none of the next one's, and the second starts only then.
TEST_P(CaptureBesideCommands, EndedCaptureReturnsBeforeTheNextOneBegins) {
    SimulatedPad pad(GetParam(), StreamingPad());
    tavro::Driver& driver = pad.Driver();
    std::mutex gate;
    std::condition_variable gate_changed;
    bool callback_held = false;
    bool released = false;
    std::atomic<bool> hold_next{false};
    CaptureRecorder first(driver);
    OpenAndStart(pad, first, [&](const Bytes&) {
        if (hold_next.exchange(false)) {
            std::unique_lock<std::mutex> lock(gate);
            callback_held = true;
            gate_changed.notify_all();
            gate_changed.wait(lock, [&] { return released; });
        }
    });
    hold_next = true;
    {
        std::unique_lock<std::mutex> lock(gate);
        ASSERT_TRUE(gate_changed.wait_for(lock, CALL_BOUND, [&] { return callback_held; }));
    }
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
    const size_t first_sent = pad.Model().ReportsSent();

    CaptureRecorder second(driver);
    second.Start();
    std::atomic<bool> stop{false};
    std::atomic<int> failed{0};
    std::thread commands([&] {
        while (!stop.load()) {
            failed += driver.ClearSignature() == RESULT_SUCCESS ? 0 : 1;
            ExpectVersion(driver);
        }
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(pad.Received(padsim::COMMAND_START), 1) << "a start went out while the ended capture's callback ran";
    EXPECT_TRUE(first.Running());
    {
        const std::lock_guard<std::mutex> lock(gate);
        released = true;
    }
    gate_changed.notify_all();
    ASSERT_TRUE(EndsWithin([&] { first.Join(); })) << "the ended capture did not return";
    EXPECT_TRUE(WaitUntil([&] { return DeliveredReports(second) >= 20; }));
    stop = true;
    commands.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
    ASSERT_TRUE(EndsWithin([&] { second.Join(); }));
    const size_t second_sent = pad.Model().ReportsSent();

    EXPECT_TRUE(first.DeliveredBytes() == padsim::SignatureReports(NumberedStroke(static_cast<int>(first_sent))))
        << "the first capture's reports differ from those sent during it";
    EXPECT_TRUE(second.DeliveredBytes() == padsim::SignatureReports(NumberedStroke(static_cast<int>(second_sent))))
        << "the second capture's reports differ from those sent during it";
    EXPECT_TRUE(EndsWithin([&] {
        EXPECT_EQ(driver.Close(), RESULT_SUCCESS);
        ASSERT_EQ(driver.Open(LinkName(GetParam()).c_str()), RESULT_SUCCESS);
        ExpectVersion(driver);
    }));
}

// A capture cannot wait for itself to end: a start from inside its callback
// is refused, and the capture goes on.
TEST_P(CaptureBesideCommands, StartFromTheCallbackIsRefused) {
    SimulatedPad pad(GetParam(), StreamingPad());
    tavro::Driver& driver = pad.Driver();
    CaptureRecorder recorder(driver);
    std::atomic<int> calls{0};
    std::atomic<int> nested_result{-1};
    OpenAndStart(pad, recorder, [&](const Bytes&) {
        if (calls++ == 0) {
            nested_result = driver.StartCapture([](const uint8_t*, int32_t, int32_t) {}, 0);
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return DeliveredReports(recorder) >= 20; }));
    EXPECT_EQ(nested_result.load(), RESULT_CAPTURE_ACTIVE);
    EXPECT_TRUE(recorder.Running());
    EXPECT_EQ(pad.Received(padsim::COMMAND_START), 1);
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
    EXPECT_TRUE(EndsWithin([&] { recorder.Join(); }));
}

INSTANTIATE_TEST_SUITE_P(Links, CaptureBesideCommands, testing::Values(LinkKind::Serial, LinkKind::Hid),
                         [](const testing::TestParamInfo<LinkKind>& link) {
                             return std::string(link.param == LinkKind::Serial ? "Serial" : "Hid");
                         });

// The start and a command racing each other, many times over in one
// process, on the fast link: whichever wins, every call ends and the next
// round starts clean.
TEST(CommandRaceStress, StartAgainstExitVersionAndCloseHundredsOfTimes) {
    SimulatedPad pad(LinkKind::Hid, StreamingPad());
    tavro::Driver& driver = pad.Driver();
    ASSERT_TRUE(pad.Started());
    ASSERT_EQ(driver.Open("USBHID"), RESULT_SUCCESS);
    constexpr int ROUNDS = 300;
    for (int round = 0; round < ROUNDS; ++round) {
        CaptureRecorder recorder(driver);
        recorder.Start();
        ASSERT_TRUE(WaitUntil([&] { return pad.Received(padsim::COMMAND_START) == round + 1; }));
        switch (round % 3) {
            case 0:
                EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS) << "round " << round;
                break;
            case 1:
                ExpectVersion(driver);
                EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS) << "round " << round;
                break;
            default:
                EXPECT_EQ(driver.Close(), RESULT_SUCCESS) << "round " << round;
                break;
        }
        ASSERT_TRUE(EndsWithin([&] { recorder.Join(); })) << "round " << round << ": the capture did not end";
        if (round % 3 == 2) {
            ASSERT_EQ(driver.Open("USBHID"), RESULT_SUCCESS) << "round " << round;
        }
    }
}

}  // namespace
