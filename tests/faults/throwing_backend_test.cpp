// A platform that throws where it could (an allocation that fails inside
// it): every export returns its failure result instead of ending the host,
// leaves nothing held, and works again once the platform does. The driver
// is built over the throwing port and reached through a table of exports,
// each a guarded call as the library's are.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "capture_runner.h"
#include "config_file.h"
#include "hosted_driver.h"
#include "own_driver.h"
#include "scripted_serial_backend.h"
#include "tavro_opos.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;
using testing_support::ScriptedSerialBackend;

constexpr auto BOUND = 5s;
// Third payload byte of the commands, the frame's sixth byte.
constexpr uint8_t VERSION_COMMAND = 0x01;
constexpr uint8_t START_COMMAND = 0x10;
const Bytes PEN_UP_REPORT = {0x80, 0x00, 0x00, 0x00, 0x00};

// The scripted pad's port, throwing from the call a test names.
enum class Throws { Nothing, Open, Configure, Write, Read };

class ThrowingPort final : public ScriptedSerialBackend {
public:
    ThrowingPort() {
        SetResponder([this](ScriptedSerialBackend& port, const Bytes& written) {
            const uint8_t command = written.size() > 5 ? written[5] : 0;
            port.QueueRead(testing_support::AckReply(command == VERSION_COMMAND ? Bytes{'V', '1'} : Bytes{}));
            if (command == START_COMMAND) {
                starts_answered.fetch_add(1);
            }
        });
    }
    std::atomic<Throws> throws{Throws::Nothing};

    // Waits until the port has answered a start: a command issued after
    // that is served once the capture has begun, and what is queued after
    // it is read by the capture.
    bool WaitForStartAnswered() const {
        const auto deadline = std::chrono::steady_clock::now() + BOUND;
        while (starts_answered.load() == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    platform::SerialHandle OpenPort(const char* device_name) override {
        ThrowIf(Throws::Open);
        return ScriptedSerialBackend::OpenPort(device_name);
    }
    bool ConfigurePort(platform::SerialHandle handle, const char* line_settings) override {
        ThrowIf(Throws::Configure);
        return ScriptedSerialBackend::ConfigurePort(handle, line_settings);
    }
    platform::IoResult WritePort(platform::SerialHandle handle, const uint8_t* data, int count) override {
        ThrowIf(Throws::Write);
        return ScriptedSerialBackend::WritePort(handle, data, count);
    }
    platform::IoResult ReadPort(platform::SerialHandle handle, uint8_t* buffer, int count,
                                platform::ReadTimeouts timeouts, const platform::WakeSignal* wake) override {
        ThrowIf(Throws::Read);
        return ScriptedSerialBackend::ReadPort(handle, buffer, count, timeouts, wake);
    }

private:
    std::atomic<int> starts_answered{0};

    void ThrowIf(Throws call) const {
        if (throws.load() == call) {
            throw std::bad_alloc();
        }
    }
};

void TAVRO_CALL IgnorePenData(const uint8_t*, int32_t, int32_t) {}

struct ThrowRow {
    const char* name;
    Throws call;
    // Whether an open over the throwing port still succeeds.
    bool opens;
};

void PrintTo(const ThrowRow& row, std::ostream* out) { *out << row.name; }

class ThrowingPlatform : public testing::TestWithParam<ThrowRow> {
protected:
    void SetUp() override {
        config.Write(R"(<Interface><RS232 PortNumber="1" BaudRate="115200" ByteSize="8" StopBits="1" )"
                     R"(Parity="None"/></Interface>)");
    }
    ThrowingPort port;
    testing_support::ConfigDirectory config;
    testing_support::HostedDriver hosted{testing_support::OwnPlatform(port, config.Path())};
    const driver_loader::DriverExports driver = hosted.Exports();
};

TEST_P(ThrowingPlatform, EveryExportFailsInsteadAndTheDriverRecovers) {
    const ThrowRow& row = GetParam();
    port.throws = row.call;
    EXPECT_EQ(driver.pay_open(nullptr, "RS232"), row.opens ? RESULT_SUCCESS : RESULT_FAILURE);
    EXPECT_EQ(port.OpenPorts(), row.opens ? 1 : 0) << "a failed open left the port held";

    port.throws = Throws::Nothing;
    ASSERT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    port.throws = row.call;
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = -1;
    const TavroResultCode in_use = row.call == Throws::Write || row.call == Throws::Read ? RESULT_FAILURE
                                                                                         : RESULT_SUCCESS;
    EXPECT_EQ(driver.pay_get_version(text, &length), in_use);
    EXPECT_EQ(driver.clear_signature(), in_use);
    auto capture = std::async(std::launch::async, [this] { return driver.start_capture(IgnorePenData, 0); });
    if (in_use == RESULT_SUCCESS) {
        ASSERT_TRUE(port.WaitForStartAnswered());
        EXPECT_EQ(driver.exit_capture(), RESULT_SUCCESS);
    }
    ASSERT_EQ(capture.wait_for(BOUND), std::future_status::ready) << "the capture did not end";
    EXPECT_EQ(capture.get(), RESULT_FAILURE);

    port.throws = Throws::Nothing;
    EXPECT_EQ(driver.pay_get_version(text, &length), RESULT_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)), "V1");
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
    EXPECT_EQ(port.OpenPorts(), 0);
}

// A capture whose port starts to throw while it runs ends; the driver is
// usable afterwards.
TEST_F(ThrowingPlatform, CaptureEndsWhenItsReadsThrow) {
    ASSERT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    fault_test::CaptureRunner capture(driver.start_capture);
    capture.Start();
    ASSERT_TRUE(port.WaitForStartAnswered());
    // Pen data delivered: the capture runs.
    port.QueueRead(PEN_UP_REPORT);
    ASSERT_TRUE(capture.WaitForDeliveries(1, BOUND));
    port.throws = Throws::Read;
    ASSERT_TRUE(capture.WaitUntilReturned(BOUND)) << "the capture did not end";
    EXPECT_EQ(capture.Join(), RESULT_FAILURE);
    port.throws = Throws::Nothing;
    EXPECT_EQ(driver.clear_signature(), RESULT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Calls, ThrowingPlatform,
                         testing::Values(ThrowRow{"OpenThrows", Throws::Open, false},
                                         ThrowRow{"ConfigureThrows", Throws::Configure, false},
                                         ThrowRow{"WriteThrows", Throws::Write, false},
                                         ThrowRow{"ReadThrows", Throws::Read, false}),
                         [](const testing::TestParamInfo<ThrowRow>& row) { return std::string(row.param.name); });

}  // namespace
