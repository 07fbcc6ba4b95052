// Captures over a simulated HID pad, with commands and closes from other
// threads.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "api/driver_state.h"
#include "capture_recorder.h"
#include "config_file.h"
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

class HidCapture : public testing::Test {
protected:
    padsim::SimulatedHidBackend backend;
    int pad = -1;

    void SetUp() override {
        Pay_Close();
        platform::UseHidBackend(&backend);
        testing_support::WriteConfigFile(testing_support::ProgramDirectory(),
                                         R"(<Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)");
        padsim::PadConfig config;
        // The pen stays away from the pad: the tests send the pen data.
        config.signature = {padsim::PenSample{false, 0, 0}};
        pad = backend.AddDevice(VENDOR_ID, PRODUCT_ID, config);
        ASSERT_EQ(Pay_Open(nullptr, "USBHID"), RESULT_SUCCESS);
    }

    void TearDown() override {
        Pay_Close();
        platform::UseHidBackend(nullptr);
    }

    // Starts a capture and waits until the pad has accepted it.
    void StartCapture(CaptureRecorder& recorder) {
        recorder.Start();
        while (tavro::Driver().capture_active.load() == 0) {
            std::this_thread::yield();
        }
    }

    void SendMessages(const Bytes& reports, int per_message) {
        for (size_t at = 0; at < reports.size(); at += static_cast<size_t>(per_message)) {
            const size_t end = std::min(reports.size(), at + static_cast<size_t>(per_message));
            backend.QueueInputMessage(pad, Bytes(reports.begin() + static_cast<long>(at),
                                                 reports.begin() + static_cast<long>(end)));
        }
    }
};

TEST_F(HidCapture, ChunksFifteenMessagesAndHandsOverOnPenUp) {
    CaptureRecorder recorder;
    StartCapture(recorder);
    SendMessages(Points(0, 15), 5);
    ASSERT_TRUE(recorder.WaitForDeliveries(1));
    SendMessages(Points(20, 4), 5);
    backend.QueueInputMessage(pad, PEN_UP);
    ASSERT_TRUE(recorder.WaitForDeliveries(2));
    backend.QueueInputMessage(pad, {0x7A, 0x33, 0x00, 0x00});
    ASSERT_TRUE(recorder.WaitForDeliveries(3));
    EXPECT_EQ(Tavro_ExitCapture(), RESULT_SUCCESS);
    recorder.Join();

    const std::vector<Bytes> deliveries = recorder.Deliveries();
    ASSERT_EQ(deliveries.size(), 3U);
    EXPECT_EQ(deliveries[0], Points(0, 15));
    Bytes stroke_end = Points(20, 4);
    stroke_end.insert(stroke_end.end(), PEN_UP.begin(), PEN_UP.end());
    EXPECT_EQ(deliveries[1], stroke_end);
    EXPECT_EQ(deliveries[2], (Bytes{0x7A, 0x33}));
    const std::vector<std::vector<uint8_t>> payloads = backend.Model(pad).ReceivedPayloads();
    ASSERT_GE(payloads.size(), 3U);
    EXPECT_EQ(payloads[1], (Bytes{0x7A, 0x46, 0x10, 0x04, 0x7A, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}));
}

TEST_F(HidCapture, ClearDuringACaptureKeepsTheChunkAndTail) {
    CaptureRecorder recorder;
    StartCapture(recorder);
    // Seven messages and two bytes of the eighth report before the clear.
    const Bytes reports = Points(0, 15);
    SendMessages(Bytes(reports.begin(), reports.begin() + 37), 37);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Tavro_ClearSignature(), RESULT_SUCCESS);
    EXPECT_EQ(backend.Model(pad).ClearCount(), 1);
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    EXPECT_EQ(Pay_GetVersion(text, &length), RESULT_SUCCESS);
    SendMessages(Bytes(reports.begin() + 37, reports.end()), 38);
    backend.QueueInputMessage(pad, PEN_UP);
    ASSERT_TRUE(recorder.WaitForDeliveries(1));
    EXPECT_EQ(Tavro_ExitCapture(), RESULT_SUCCESS);
    recorder.Join();
    // The report split by the commands is whole again, and everything
    // arrives once and in order.
    Bytes expected = reports;
    expected.insert(expected.end(), PEN_UP.begin(), PEN_UP.end());
    Bytes delivered;
    for (const Bytes& delivery : recorder.Deliveries()) {
        delivered.insert(delivered.end(), delivery.begin(), delivery.end());
    }
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(backend.OpenHandleCount(), 1);
}

TEST_F(HidCapture, CloseDuringACaptureReleasesTheDevice) {
    CaptureRecorder recorder;
    StartCapture(recorder);
    EXPECT_EQ(Pay_Close(), RESULT_SUCCESS);
    EXPECT_EQ(backend.OpenHandleCount(), 0);
    recorder.Join();
    EXPECT_EQ(backend.OpenHandleCount(), 0);
}

TEST_F(HidCapture, UnpluggedPadDoesNotEndOrSpinTheLoop) {
    CaptureRecorder recorder;
    StartCapture(recorder);
    backend.RemoveDevice(pad);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(recorder.Running());
    EXPECT_EQ(Tavro_ClearSignature(), RESULT_FAILURE);
    EXPECT_EQ(Pay_Close(), RESULT_SUCCESS);
    recorder.Join();
}

TEST_F(HidCapture, SlowReportsDoNotOverlapACommand) {
    CaptureRecorder recorder;
    StartCapture(recorder);
    // A three-report message at 50 ms a report keeps the loop in its read
    // past the 100 ms pause; the clear waits for the read to end.
    backend.SetReportDelay(pad, std::chrono::milliseconds(50));
    backend.QueueInputMessage(pad, Points(0, 26));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Tavro_ClearSignature(), RESULT_SUCCESS);
    backend.SetReportDelay(pad, std::chrono::milliseconds(1));
    EXPECT_EQ(Tavro_ExitCapture(), RESULT_SUCCESS);
    recorder.Join();
}

}  // namespace
