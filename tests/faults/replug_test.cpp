// Unplugging the pad and plugging it in again, without restarting the
// process: on the serial link the pseudo-terminal's other side closes and a
// new one takes its place; on HID the simulated device is removed and added
// again; during an exchange and during a capture. A capture outlives the
// unplug without burning a core, the exit and the close end it promptly,
// and the open after the re-plug works.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture_runner.h"
#include "process_resources.h"
#include "replug_fixture.h"
#include "pty_server.h"
#include "scripted_hid_backend.h"
#include "simulated_hid_device.h"
#include "streaming_pad.h"
#include "tavro_opos.h"

namespace {

using Bytes = std::vector<uint8_t>;
using driver_loader::DriverExports;
using fault_test::BAUD_RATE;
using fault_test::BOUND;
using fault_test::Replug;
using fault_test::StreamingPad;
using fault_test::WithinBound;
using testing_support::ScriptedHidBackend;
using namespace std::chrono_literals;

constexpr uint16_t VENDOR_ID = 0x1A2B;
constexpr uint16_t PRODUCT_ID = 0x3C4D;
// How long the capture loop is watched while the pad is gone.
constexpr auto CPU_WINDOW = 1000ms;
// The share of a core the loop may use meanwhile: a failed read is followed
// by a pause of 20 ms, so the loop reads some 50 times a second.
constexpr double MOST_CPU_WHILE_GONE = 0.02;
const Bytes STROKE = {0x90, 0x02, 0x11, 0x22, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00};
constexpr size_t PEN_REPORT_SIZE = 5;
const Bytes STROKE_END(STROKE.end() - PEN_REPORT_SIZE, STROKE.end());

void ExpectQuietWhileGone(fault_test::CaptureRunner& capture, const char* link) {
    const double share = fault_test::CpuShareOver(capture.Thread(), CPU_WINDOW);
    std::printf("capture loop on %s with the pad gone: %.3f %% of a core\n", link, share * 100.0);
    EXPECT_GE(share, 0.0);
    EXPECT_LE(share, MOST_CPU_WHILE_GONE);
    EXPECT_FALSE(capture.Returned());
}

// What the driver tells a host that polls its link.
int32_t LinkState(const DriverExports& driver) {
    int32_t state = -1;
    EXPECT_NE(driver.get_link_state, nullptr);
    if (driver.get_link_state != nullptr) {
        EXPECT_EQ(driver.get_link_state(&state), RESULT_SUCCESS);
    }
    return state;
}

// How a capture whose pad went away is ended.
enum class CaptureEnd { Exit, Close };

// Ends the capture promptly either way; the exit gets no answer from the pad.
void EndCaptureWithThePadGone(const DriverExports& driver, fault_test::CaptureRunner& capture, CaptureEnd end) {
    if (end == CaptureEnd::Exit) {
        EXPECT_EQ(WithinBound(driver.exit_capture), RESULT_FAILURE);
        EXPECT_EQ(capture.Join(), RESULT_FAILURE);
        EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
    } else {
        EXPECT_EQ(WithinBound(driver.pay_close), RESULT_SUCCESS);
        EXPECT_EQ(capture.Join(), RESULT_FAILURE);
    }
}

class SerialReplugDuringCapture : public Replug, public testing::WithParamInterface<CaptureEnd> {};

TEST_P(SerialReplugDuringCapture, LoopOutlivesTheDropQuietlyAndTheNewPortOpens) {
    {
        padsim::PtyPadServer pad(StreamingPad());
        ASSERT_TRUE(pad.Start());
        ASSERT_TRUE(padsim::WriteSerialConfig(config_directory.Path(), pad.SlavePath(), BAUD_RATE));
        ASSERT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_SUCCESS);
        fault_test::CaptureRunner capture(driver.start_capture);
        capture.Start();
        // The pad streams once it has accepted the start: pen data delivered
        // means the capture runs.
        ASSERT_TRUE(capture.WaitForDeliveries(1, BOUND));
        EXPECT_EQ(LinkState(driver), TAVRO_LINK_UP);

        pad.DropLine();
        ExpectQuietWhileGone(capture, "RS232");
        EXPECT_EQ(LinkState(driver), TAVRO_LINK_FAILED);
        EndCaptureWithThePadGone(driver, capture, GetParam());
        EXPECT_EQ(LinkState(driver), TAVRO_LINK_CLOSED);

        padsim::PtyPadServer replugged(StreamingPad());
        ASSERT_TRUE(replugged.Start());
        ASSERT_TRUE(padsim::WriteSerialConfig(config_directory.Path(), replugged.SlavePath(), BAUD_RATE));
        ASSERT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_SUCCESS);
        capture.Start();
        EXPECT_TRUE(capture.WaitForDeliveries(1, BOUND));
        EXPECT_EQ(driver.exit_capture(), RESULT_SUCCESS);
        EXPECT_EQ(capture.Join(), RESULT_FAILURE);
        EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
    }
    ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Ends, SerialReplugDuringCapture, testing::Values(CaptureEnd::Exit, CaptureEnd::Close),
                         [](const testing::TestParamInfo<CaptureEnd>& end) {
                             return end.param == CaptureEnd::Exit ? std::string("Exit") : std::string("Close");
                         });

// The simulated pad behind a scripted backend, so that a test can act at a
// chosen call.
class HidReplug : public Replug {
protected:
    padsim::SimulatedHidBackend simulated;
    std::unique_ptr<ScriptedHidBackend> scripted;
    int pad = -1;

    void SetUp() override {
        scripted = std::make_unique<ScriptedHidBackend>(simulated);
        Replug::SetUp();
        config_directory.Write(R"(<Interface><USBHID VID="1A2B" PID="3C4D"/></Interface>)");
        pad = PlugIn();
    }

    void TearDown() override {
        driver.pay_close();
        EXPECT_EQ(scripted->ClosesDuringRead(), 0);
        ExpectNothingLeft();
        Replug::TearDown();
        scripted.reset();
    }

    tavro::DriverPlatform Platform() override {
        return testing_support::OwnPlatform(*scripted, config_directory.Path());
    }

    // A pad whose pen stays away: the tests send the pen data.
    int PlugIn() {
        padsim::PadConfig config;
        config.signature = {padsim::PenSample{false, 0, 0}};
        return simulated.AddDevice(VENDOR_ID, PRODUCT_ID, config);
    }

    void SendStroke(int device) {
        for (size_t at = 0; at < STROKE.size(); at += PEN_REPORT_SIZE) {
            simulated.QueueInputMessage(device, Bytes(STROKE.begin() + static_cast<long>(at),
                                                      STROKE.begin() + static_cast<long>(at + PEN_REPORT_SIZE)));
        }
    }

    int StartsAnswered() {
        const std::vector<Bytes> payloads = simulated.Model(pad).ReceivedPayloads();
        return static_cast<int>(std::count_if(payloads.begin(), payloads.end(), [](const Bytes& payload) {
            return payload.size() > 2 && payload[2] == padsim::COMMAND_START;
        }));
    }

    // Starts the capture and waits until it has delivered a stroke to its
    // end: the stroke goes out once the pad has answered the start, so it
    // comes behind the answer.
    bool StartDelivering(fault_test::CaptureRunner& capture) {
        const int starts_before = StartsAnswered();
        capture.Start();
        const auto deadline = std::chrono::steady_clock::now() + BOUND;
        while (StartsAnswered() == starts_before) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        SendStroke(pad);
        return capture.WaitForDataEndingWith(STROKE_END, BOUND);
    }
};

TEST_F(HidReplug, RemovedAsACommandGoesOutAndAddedAgain) {
    ASSERT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_SUCCESS);
    scripted->BeforeNextWrite([this] { simulated.RemoveDevice(pad); });
    EXPECT_EQ(WithinBound(driver.clear_signature), RESULT_FAILURE);
    EXPECT_EQ(WithinBound(driver.clear_signature), RESULT_FAILURE);
    EXPECT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_FAILURE);

    pad = PlugIn();
    EXPECT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_SUCCESS);
    EXPECT_EQ(driver.clear_signature(), RESULT_SUCCESS);
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
}

TEST_F(HidReplug, RemovedWhileAReplyIsAwaitedAndAddedAgain) {
    ASSERT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_SUCCESS);
    bool removed = false;
    scripted->SetReadObserver([this, &removed] {
        if (!removed) {
            removed = true;
            simulated.RemoveDevice(pad);
        }
    });
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    EXPECT_EQ(driver.pay_get_version(text, &length), RESULT_FAILURE);
    scripted->SetReadObserver(nullptr);

    pad = PlugIn();
    EXPECT_EQ(driver.pay_get_version(text, &length), RESULT_SUCCESS);
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
    EXPECT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_SUCCESS);
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
}

// While the pad is gone the loop keeps failing reads, slowly; the handle is
// opened afresh by the next command, not by the loop, so the pad that comes
// back is read from once a command has found it.
TEST_F(HidReplug, RemovedDuringACaptureAndFoundAgainByTheNextCommand) {
    ASSERT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_SUCCESS);
    fault_test::CaptureRunner capture(driver.start_capture);
    ASSERT_TRUE(StartDelivering(capture));
    const size_t delivered = capture.Deliveries();

    simulated.RemoveDevice(pad);
    ExpectQuietWhileGone(capture, "USBHID");
    EXPECT_EQ(LinkState(driver), TAVRO_LINK_FAILED);
    pad = PlugIn();
    EXPECT_EQ(WithinBound(driver.clear_signature), RESULT_SUCCESS);
    SendStroke(pad);
    EXPECT_TRUE(capture.WaitForDeliveries(delivered + 1, BOUND));
    EXPECT_EQ(LinkState(driver), TAVRO_LINK_UP);
    EXPECT_EQ(WithinBound(driver.exit_capture), RESULT_SUCCESS);
    EXPECT_EQ(capture.Join(), RESULT_FAILURE);
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
}

class HidGoneDuringCapture : public HidReplug, public testing::WithParamInterface<CaptureEnd> {};

TEST_P(HidGoneDuringCapture, EndsPromptlyAndTheOpenAfterTheReplugWorks) {
    ASSERT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_SUCCESS);
    fault_test::CaptureRunner capture(driver.start_capture);
    ASSERT_TRUE(StartDelivering(capture));

    simulated.RemoveDevice(pad);
    ExpectQuietWhileGone(capture, "USBHID");
    EXPECT_EQ(LinkState(driver), TAVRO_LINK_FAILED);
    EndCaptureWithThePadGone(driver, capture, GetParam());
    EXPECT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_FAILURE);

    pad = PlugIn();
    ASSERT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_SUCCESS);
    EXPECT_TRUE(StartDelivering(capture));
    EXPECT_EQ(driver.exit_capture(), RESULT_SUCCESS);
    EXPECT_EQ(capture.Join(), RESULT_FAILURE);
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Ends, HidGoneDuringCapture, testing::Values(CaptureEnd::Exit, CaptureEnd::Close),
                         [](const testing::TestParamInfo<CaptureEnd>& end) {
                             return end.param == CaptureEnd::Exit ? std::string("Exit") : std::string("Close");
                         });

}  // namespace
