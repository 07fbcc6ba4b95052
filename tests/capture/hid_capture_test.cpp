// Captures over a simulated HID pad, with commands and closes from other
// threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "api/driver.h"
#include "capture_recorder.h"
#include "config_file.h"
#include "own_driver.h"
#include "simulated_hid_device.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::CaptureRecorder;

constexpr uint16_t VENDOR_ID = 0x1A2B;
constexpr uint16_t PRODUCT_ID = 0x3C4D;
const Bytes PEN_UP = {0x80, 0x00, 0x00, 0x00, 0x00};

Bytes Point(uint8_t n) { return {0x90, 0x02, n, n, 0x00}; }

Bytes Points(uint8_t first, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        const Bytes point = Point(static_cast<uint8_t>(first + i));
        bytes.insert(bytes.end(), point.begin(), point.end());
    }
    return bytes;
}

bool WaitForPenBytes(const CaptureRecorder& recorder, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        size_t bytes = 0;
        for (const Bytes& delivery : recorder.Deliveries()) {
            bytes += delivery.size() % 5 == 0 ? delivery.size() : 0;
        }
        if (bytes >= count) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class HidCapture : public testing::Test {
protected:
    const testing_support::ConfigDirectory directory;
    padsim::SimulatedHidBackend backend;
    tavro::Driver driver{testing_support::OwnPlatform(backend, directory.Path())};
    int pad = -1;

    void SetUp() override {
        directory.Write(R"(<Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)");
        padsim::PadConfig config;
        // The pen stays away from the pad: the tests send the pen data.
        config.signature = {padsim::PenSample{false, 0, 0}};
        pad = backend.AddDevice(VENDOR_ID, PRODUCT_ID, config);
        ASSERT_EQ(driver.Open("USBHID"), RESULT_SUCCESS);
    }

    void TearDown() override { driver.Close(); }

    // Starts a capture and waits until the pad has received the start. The
    // start holds the link until its capture has begun, so a command or a
    // close from now on is served during the capture; and the pad queued
    // its reply as it received the start, so messages queued from now on
    // come after it. False on time-out.
    bool StartCapture(CaptureRecorder& recorder, CaptureRecorder::DeliveryHook hook = nullptr) {
        recorder.Start(std::move(hook));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!PadReceivedStart()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    bool PadReceivedStart() {
        for (const Bytes& payload : backend.Model(pad).ReceivedPayloads()) {
            if (payload.size() >= 3 && payload[2] == padsim::COMMAND_START) {
                return true;
            }
        }
        return false;
    }

    // Sends a pen report and waits for its delivery: the start's reply has
    // been taken and the capture loop reads. For a recorder that has had
    // no delivery yet.
    bool LoopDelivers(const CaptureRecorder& recorder) {
        backend.QueueInputMessage(pad, Point(0x55));
        return recorder.WaitForDeliveries(1);
    }

    void SendMessages(const Bytes& reports, int per_message) {
        for (size_t at = 0; at < reports.size(); at += static_cast<size_t>(per_message)) {
            const size_t end = std::min(reports.size(), at + static_cast<size_t>(per_message));
            backend.QueueInputMessage(pad, Bytes(reports.begin() + static_cast<long>(at),
                                                 reports.begin() + static_cast<long>(end)));
        }
    }
};

// Pen data is handed over as soon as no further message waits, and a
// message that begins with a pen-up ends its delivery.
TEST_F(HidCapture, HandsOverWhatHasArrivedAndAtOnceOnPenUp) {
    CaptureRecorder recorder(driver);
    ASSERT_TRUE(StartCapture(recorder));
    SendMessages(Points(0, 15), 5);
    SendMessages(Points(20, 4), 5);
    backend.QueueInputMessage(pad, PEN_UP);
    backend.QueueInputMessage(pad, {0x7A, 0x33, 0x00, 0x00});
    ASSERT_TRUE(recorder.WaitForDeliveries(1));
    ASSERT_TRUE(WaitForPenBytes(recorder, 20 * 5));
    ASSERT_TRUE(recorder.WaitForDeliveries(3));
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
    recorder.Join();

    std::vector<Bytes> deliveries = recorder.Deliveries();
    ASSERT_FALSE(deliveries.empty());
    EXPECT_EQ(deliveries.back(), (Bytes{0x7A, 0x33}));
    deliveries.pop_back();
    Bytes pen_data;
    for (const Bytes& delivery : deliveries) {
        EXPECT_EQ(delivery.size() % 5, 0U);
        EXPECT_LE(delivery.size(), 250U);
        pen_data.insert(pen_data.end(), delivery.begin(), delivery.end());
    }
    Bytes sent = Points(0, 15);
    const Bytes stroke_end = Points(20, 4);
    sent.insert(sent.end(), stroke_end.begin(), stroke_end.end());
    sent.insert(sent.end(), PEN_UP.begin(), PEN_UP.end());
    EXPECT_EQ(pen_data, sent);
    EXPECT_EQ(Bytes(deliveries.back().end() - 5, deliveries.back().end()), PEN_UP);
    const std::vector<std::vector<uint8_t>> payloads = backend.Model(pad).ReceivedPayloads();
    ASSERT_GE(payloads.size(), 3U);
    EXPECT_EQ(payloads[1], (Bytes{0x7A, 0x46, 0x10, 0x04, 0x7A, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}));
}

// While the callback lags, the messages that wait are gathered into fewer,
// larger deliveries, never past the chunk's size.
TEST_F(HidCapture, GathersWaitingMessagesWhileTheCallbackLags) {
    CaptureRecorder recorder(driver);
    std::atomic<bool> first{true};
    ASSERT_TRUE(StartCapture(recorder, [&first](const Bytes&) {
        if (first.exchange(false)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    }));
    const Bytes sent = Points(0, 60);
    SendMessages(sent, 5);
    ASSERT_TRUE(WaitForPenBytes(recorder, sent.size()));
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
    recorder.Join();

    Bytes pen_data;
    size_t largest = 0;
    for (const Bytes& delivery : recorder.Deliveries()) {
        EXPECT_LE(delivery.size(), 250U);
        largest = std::max(largest, delivery.size());
        pen_data.insert(pen_data.end(), delivery.begin(), delivery.end());
    }
    EXPECT_EQ(pen_data, sent);
    EXPECT_GT(largest, 5U);
}

TEST_F(HidCapture, ClearDuringACaptureKeepsTheChunkAndTail) {
    CaptureRecorder recorder(driver);
    ASSERT_TRUE(StartCapture(recorder));
    // Seven messages and two bytes of the eighth report before the clear.
    const Bytes reports = Points(0, 15);
    SendMessages(Bytes(reports.begin(), reports.begin() + 37), 37);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(driver.ClearSignature(), RESULT_SUCCESS);
    EXPECT_EQ(backend.Model(pad).ClearCount(), 1);
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    EXPECT_EQ(driver.GetVersion(text, &length), RESULT_SUCCESS);
    SendMessages(Bytes(reports.begin() + 37, reports.end()), 38);
    backend.QueueInputMessage(pad, PEN_UP);
    ASSERT_TRUE(recorder.WaitForDeliveries(1));
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
    recorder.Join();
    // The report split by the commands is whole again, and everything
    // arrives once and in order.
    Bytes expected = reports;
    expected.insert(expected.end(), PEN_UP.begin(), PEN_UP.end());
    const Bytes delivered = recorder.DeliveredBytes();
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(backend.OpenHandleCount(), 1);
}

TEST_F(HidCapture, SlowReportsDoNotOverlapACommand) {
    CaptureRecorder recorder(driver);
    ASSERT_TRUE(StartCapture(recorder));
    ASSERT_TRUE(LoopDelivers(recorder));
    // A three-report message at 50 ms a report keeps the loop in its read
    // past the 100 ms pause; the clear waits for the read to end.
    backend.SetReportDelay(pad, std::chrono::milliseconds(50));
    backend.QueueInputMessage(pad, Points(0, 26));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(driver.ClearSignature(), RESULT_SUCCESS);
    backend.SetReportDelay(pad, std::chrono::milliseconds(1));
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
    recorder.Join();
}

}  // namespace
