// A capture's end and a broken link during a capture, one table keyed on the
// link: a driver of the test's own over a scripted serial port or over a
// simulated HID pad.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/driver.h"
#include "capture_recorder.h"
#include "config_file.h"
#include "own_driver.h"
#include "scripted_serial_backend.h"
#include "simulated_hid_device.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::CaptureRecorder;
using namespace std::chrono_literals;

enum class LinkKind { Serial, Hid };

constexpr auto START_BOUND = 5s;

// The link under a capture as the tests see it.
class CaptureLink {
public:
    virtual ~CaptureLink() = default;
    virtual tavro::Driver& Driver() = 0;
    // Starts the recorder's capture and waits until the pad has received
    // the start: a command or a close from then on is served during the
    // capture. False on time-out.
    virtual bool StartCapture(CaptureRecorder& recorder) = 0;
    // Sends a pen report and waits for its delivery: the capture loop
    // reads. For a recorder that has had no delivery yet.
    virtual bool LoopDelivers(CaptureRecorder& recorder) = 0;
    // Every read of the link fails from now on.
    virtual void Break() = 0;
    // The ports or devices the driver holds open.
    virtual int OpenHandles() const = 0;
    // The reads the link has served, where the link counts them.
    virtual std::optional<int> ReadCalls() const = 0;
};

bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + START_BOUND;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// A scripted port that answers the version, the start, the clear and the
// exit as the pad does.
class SerialCaptureLink : public CaptureLink {
public:
    SerialCaptureLink() {
        directory.Write(
            R"(<Interface><RS232 PortNumber="1" BaudRate="9600" ByteSize="8" StopBits="1" Parity="None"/></Interface>)");
        port.SetResponder([this](testing_support::ScriptedSerialBackend& backend, const Bytes& written) {
            if (written == START_FRAME) {
                backend.QueueRead(testing_support::AckReply());
                ++starts_answered;
            } else if (written == VERSION_FRAME) {
                backend.QueueRead(testing_support::AckReply({'V'}));
            } else if (written == CLEAR_FRAME || written == EXIT_FRAME) {
                backend.QueueRead(testing_support::AckReply());
            }
        });
    }

    tavro::Driver& Driver() override { return driver; }
    bool StartCapture(CaptureRecorder& recorder) override {
        recorder.Start();
        return WaitUntil([this] { return starts_answered.load() > 0; });
    }
    bool LoopDelivers(CaptureRecorder& recorder) override {
        port.QueueRead({0x90, 0x01, 0x55, 0x55, 0x00});
        return recorder.WaitForDeliveries(1);
    }
    void Break() override {
        for (int i = 0; i < 1000; ++i) {
            port.QueueReadFailure();
        }
    }
    int OpenHandles() const override { return port.OpenPorts(); }
    std::optional<int> ReadCalls() const override { return port.ReadCalls(); }

private:
    const Bytes VERSION_FRAME = {0x02, 0x03, 0x00, 0x78, 0x46, 0x01, 0x3F, 0xBF, 0x03};
    const Bytes START_FRAME = {0x02, 0x0B, 0x00, 0x7A, 0x46, 0x10, 0x04, 0x7A, 0x00,
                               0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xAD, 0x4B, 0x03};
    const Bytes CLEAR_FRAME = {0x02, 0x03, 0x00, 0x7A, 0x46, 0x19, 0x25, 0xD9, 0x03};
    const Bytes EXIT_FRAME = {0x02, 0x03, 0x00, 0x7A, 0x46, 0x1F, 0x23, 0xDF, 0x03};

    const testing_support::ConfigDirectory directory;
    testing_support::ScriptedSerialBackend port;
    std::atomic<int> starts_answered{0};
    tavro::Driver driver{testing_support::OwnPlatform(port, directory.Path())};
};

// The simulated HID pad, its pen away from the pad: the tests send the pen
// data.
class HidCaptureLink : public CaptureLink {
public:
    HidCaptureLink() {
        directory.Write(R"(<Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)");
        padsim::PadConfig config;
        config.signature = {padsim::PenSample{false, 0, 0}};
        pad = backend.AddDevice(0x1A2B, 0x3C4D, config);
    }

    tavro::Driver& Driver() override { return driver; }
    bool StartCapture(CaptureRecorder& recorder) override {
        recorder.Start();
        return WaitUntil([this] { return PadReceivedStart(); });
    }
    bool LoopDelivers(CaptureRecorder& recorder) override {
        backend.QueueInputMessage(pad, {0x90, 0x02, 0x55, 0x55, 0x00});
        return recorder.WaitForDeliveries(1);
    }
    void Break() override { backend.RemoveDevice(pad); }
    int OpenHandles() const override { return backend.OpenHandleCount(); }
    std::optional<int> ReadCalls() const override { return std::nullopt; }

private:
    const testing_support::ConfigDirectory directory;
    padsim::SimulatedHidBackend backend;
    int pad = -1;
    tavro::Driver driver{testing_support::OwnPlatform(backend, directory.Path())};

    bool PadReceivedStart() {
        for (const Bytes& payload : backend.Model(pad).ReceivedPayloads()) {
            if (payload.size() >= 3 && payload[2] == padsim::COMMAND_START) {
                return true;
            }
        }
        return false;
    }
};

class CaptureOnBothLinks : public testing::TestWithParam<LinkKind> {
protected:
    std::unique_ptr<CaptureLink> link;

    void SetUp() override {
        if (GetParam() == LinkKind::Serial) {
            link = std::make_unique<SerialCaptureLink>();
        } else {
            link = std::make_unique<HidCaptureLink>();
        }
        ASSERT_EQ(link->Driver().Open(GetParam() == LinkKind::Serial ? "RS232" : "USBHID"), RESULT_SUCCESS);
    }
    void TearDown() override { link->Driver().Close(); }
};

TEST_P(CaptureOnBothLinks, CloseDuringACaptureReleasesTheLinkAndReadsNoMore) {
    CaptureRecorder recorder(link->Driver());
    ASSERT_TRUE(link->StartCapture(recorder));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(link->Driver().Close(), RESULT_SUCCESS);
    const std::optional<int> reads_at_close = link->ReadCalls();
    EXPECT_EQ(link->OpenHandles(), 0);
    recorder.Join();
    EXPECT_EQ(link->OpenHandles(), 0);
    EXPECT_EQ(link->ReadCalls(), reads_at_close) << "the loop read from a closed link";
}

TEST_P(CaptureOnBothLinks, BrokenLinkNeitherEndsNorSpinsTheLoop) {
    CaptureRecorder recorder(link->Driver());
    ASSERT_TRUE(link->StartCapture(recorder));
    ASSERT_TRUE(link->LoopDelivers(recorder));
    const std::optional<int> reads_before = link->ReadCalls();
    link->Break();
    std::this_thread::sleep_for(200ms);
    const std::optional<int> reads_after = link->ReadCalls();
    EXPECT_TRUE(recorder.Running());
    EXPECT_EQ(link->Driver().ClearSignature(), RESULT_FAILURE);
    EXPECT_EQ(link->Driver().Close(), RESULT_SUCCESS);
    recorder.Join();
    if (reads_before) {
        // A few attempts in 200 ms, not hundreds.
        EXPECT_GT(*reads_after - *reads_before, 0);
        EXPECT_LT(*reads_after - *reads_before, 50);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, CaptureOnBothLinks, testing::Values(LinkKind::Serial, LinkKind::Hid),
                         [](const testing::TestParamInfo<LinkKind>& kind) {
                             return std::string(kind.param == LinkKind::Serial ? "Serial" : "Hid");
                         });

}  // namespace
