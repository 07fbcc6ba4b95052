// Captures over a scripted serial port, with commands and closes from other
// threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "api/driver.h"
#include "capture_recorder.h"
#include "config_file.h"
#include "own_driver.h"
#include "scripted_serial_backend.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::AckReply;
using testing_support::CaptureRecorder;
using testing_support::RefusalReply;
using testing_support::ScriptedSerialBackend;

const Bytes VERSION_FRAME = {0x02, 0x03, 0x00, 0x78, 0x46, 0x01, 0x3F, 0xBF, 0x03};
const Bytes START_FRAME = {0x02, 0x0B, 0x00, 0x7A, 0x46, 0x10, 0x04, 0x7A, 0x00,
                           0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xAD, 0x4B, 0x03};
const Bytes CLEAR_FRAME = {0x02, 0x03, 0x00, 0x7A, 0x46, 0x19, 0x25, 0xD9, 0x03};
const Bytes EXIT_FRAME = {0x02, 0x03, 0x00, 0x7A, 0x46, 0x1F, 0x23, 0xDF, 0x03};

Bytes Point(uint8_t n) { return {0x90, 0x01, n, n, 0x00}; }

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

class SerialCapture : public testing::Test {
protected:
    const testing_support::ConfigDirectory directory;
    ScriptedSerialBackend port;
    tavro::Driver driver{testing_support::OwnPlatform(port, directory.Path())};
    std::mutex replies_mutex;
    std::map<Bytes, Bytes> replies;
    // Pen data the pad sends once it has answered the start.
    std::vector<Bytes> pen_reads;
    // Set by the pad as the driver's frames reach it.
    std::atomic<int> starts_answered{0};
    std::atomic<bool> clear_written{false};

    void SetUp() override {
        directory.Write(
            R"(<Interface><RS232 PortNumber="1" BaudRate="9600" ByteSize="8" StopBits="1" Parity="None"/></Interface>)");
        replies[VERSION_FRAME] = AckReply({'V'});
        replies[START_FRAME] = AckReply();
        replies[CLEAR_FRAME] = AckReply();
        replies[EXIT_FRAME] = AckReply();
        port.SetResponder([this](ScriptedSerialBackend& backend, const Bytes& written) {
            std::lock_guard<std::mutex> lock(replies_mutex);
            if (written == CLEAR_FRAME) {
                clear_written = true;
            }
            const auto reply = replies.find(written);
            if (reply == replies.end()) {
                return;
            }
            backend.QueueRead(reply->second);
            if (written == START_FRAME) {
                for (const Bytes& read : pen_reads) {
                    backend.QueueRead(read);
                }
                ++starts_answered;
            }
        });
        ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
    }

    void TearDown() override { driver.Close(); }

    // Waits until the pad has answered the start: the start holds the link
    // until its capture has begun, so a command or a close from now on is
    // served during the capture, and reads queued from now on come after
    // the start's reply. False on time-out.
    bool StartAnswered() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (starts_answered.load() == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
};

TEST_F(SerialCapture, EachReadDeliversItsWholeReports) {
    const Bytes stream = Join({Point(1), Point(2), Point(3)});
    pen_reads = {Bytes(stream.begin(), stream.begin() + 12), Bytes(stream.begin() + 12, stream.end())};
    CaptureRecorder recorder(driver);
    recorder.Start();
    ASSERT_TRUE(recorder.WaitForDeliveries(2));
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
    // The mapping of the accepted start reply, whose byte 4 is its XOR byte.
    EXPECT_EQ(recorder.Join(), RESULT_FAILURE);
    const std::vector<Bytes> deliveries = recorder.Deliveries();
    ASSERT_EQ(deliveries.size(), 2U);
    EXPECT_EQ(deliveries[0], Join({Point(1), Point(2)}));
    EXPECT_EQ(deliveries[1], Point(3));
    EXPECT_EQ(driver.Open("RS232"), RESULT_SUCCESS) << "the ended capture still counts as running";
}

TEST_F(SerialCapture, NormalEndReturnsTheMappingOfTheStartReply) {
    // An accepted reply whose byte 4 happens to be a refusal byte.
    replies[START_FRAME] = {0x02, 0x02, 0x00, 0x06, 0xE8, 0x00, 0x00, 0x03};
    CaptureRecorder recorder(driver);
    recorder.Start();
    ASSERT_TRUE(StartAnswered());
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
    EXPECT_EQ(recorder.Join(), RESULT_PAD_E8);
}

TEST_F(SerialCapture, RefusedStartNeverCallsBack) {
    replies[START_FRAME] = RefusalReply(0x81);
    CaptureRecorder recorder(driver);
    recorder.Start();
    EXPECT_EQ(recorder.Join(), RESULT_PAD_81);
    EXPECT_TRUE(recorder.Deliveries().empty());
    EXPECT_EQ(driver.Open("RS232"), RESULT_SUCCESS) << "the refused start counts as a running capture";
}

TEST_F(SerialCapture, WithoutAConnectionNothingStarts) {
    driver.Close();
    CaptureRecorder recorder(driver);
    recorder.Start();
    EXPECT_EQ(recorder.Join(), RESULT_NOT_OPEN);
    EXPECT_TRUE(recorder.Deliveries().empty());
}

TEST_F(SerialCapture, ExitFromInsideTheCallbackEndsTheLoopAfterWhatCameFirst) {
    pen_reads = {Point(1), Point(2), Point(3)};
    CaptureRecorder recorder(driver);
    std::atomic<int> exits{0};
    recorder.Start([this, &exits](const Bytes&) {
        if (exits++ == 0) {
            EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
        }
    });
    recorder.Join();
    // The pen data that arrived before the exit's reply is still delivered.
    const Bytes delivered = recorder.DeliveredBytes();
    EXPECT_EQ(delivered, Join({Point(1), Point(2), Point(3)}));
}

TEST_F(SerialCapture, OpenDuringACaptureIsRefused) {
    CaptureRecorder recorder(driver);
    recorder.Start();
    ASSERT_TRUE(StartAnswered());
    EXPECT_EQ(driver.Open("RS232"), RESULT_CAPTURE_ACTIVE);
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
    recorder.Join();
}

// The loop read a report and the first bytes of the next; the pad finishes
// that report before it answers the clear, as it answers only between whole
// reports, and the loop puts it together from its tail and what the clear
// met.
TEST_F(SerialCapture, CommandsTakeTheLinkAndTheLoopGoesOnWithItsTail) {
    const Bytes stream = Join({Point(1), Point(2), Point(3)});
    pen_reads = {Bytes(stream.begin(), stream.begin() + 7)};
    replies[CLEAR_FRAME] = Join({Bytes(stream.begin() + 7, stream.begin() + 10), AckReply()});
    CaptureRecorder recorder(driver);
    recorder.Start();
    ASSERT_TRUE(recorder.WaitForDeliveries(1));

    EXPECT_EQ(driver.ClearSignature(), RESULT_SUCCESS);
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    EXPECT_EQ(driver.GetVersion(text, &length), RESULT_SUCCESS);
    EXPECT_EQ(length, 1);
    port.QueueRead(Bytes(stream.begin() + 10, stream.end()));
    ASSERT_TRUE(recorder.WaitForDeliveries(3));
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS);
    recorder.Join();

    const std::vector<Bytes> deliveries = recorder.Deliveries();
    ASSERT_EQ(deliveries.size(), 3U);
    EXPECT_EQ(deliveries[0], Point(1));
    EXPECT_EQ(deliveries[1], Point(2));
    EXPECT_EQ(deliveries[2], Point(3));
}

TEST_F(SerialCapture, ProcessCanExitWhileACaptureRuns) {
    // The clear holds the link from before its write until its reply, and
    // the pad leaves the clear's read of its reply hanging: the loop waits
    // for the link until the process ends.
    replies.erase(CLEAR_FRAME);
    std::atomic<bool> clear_waits{false};
    EXPECT_EXIT(
        {
            port.SetReadObserver([&] {
                if (clear_written.load()) {
                    clear_waits = true;
                    for (;;) {
                        std::this_thread::sleep_for(std::chrono::hours(1));
                    }
                }
            });
            CaptureRecorder recorder(driver);
            recorder.Start();
            if (!StartAnswered()) {
                std::exit(1);
            }
            std::thread clear([this] { driver.ClearSignature(); });
            while (!clear_waits.load()) {
                std::this_thread::yield();
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
