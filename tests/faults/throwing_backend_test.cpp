// A platform that throws where it could (an allocation that fails inside
// it): every export returns its failure result instead of ending the host,
// leaves nothing held, and works again once the platform does.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "config_file.h"
#include "scripted_serial_backend.h"
#include "tavro_opos.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;
using testing_support::ScriptedSerialBackend;

// The scripted pad's port, throwing from the call a test names.
enum class Throws { Nothing, Open, Configure, Write, Read };

class ThrowingPort final : public ScriptedSerialBackend {
public:
    ThrowingPort() {
        SetResponder([](ScriptedSerialBackend& port, const Bytes& written) {
            const bool version = written.size() > 5 && written[5] == 0x01;
            port.QueueRead(testing_support::AckReply(version ? Bytes{'V', '1'} : Bytes{}));
        });
    }
    std::atomic<Throws> throws{Throws::Nothing};

    platform::SerialHandle OpenPort(const char* device_name) override {
        ThrowIf(Throws::Open);
        return ScriptedSerialBackend::OpenPort(device_name);
    }
    bool ConfigurePort(platform::SerialHandle handle, const char* line_settings) override {
        ThrowIf(Throws::Configure);
        return ScriptedSerialBackend::ConfigurePort(handle, line_settings);
    }
    int WritePort(platform::SerialHandle handle, const uint8_t* data, int count) override {
        ThrowIf(Throws::Write);
        return ScriptedSerialBackend::WritePort(handle, data, count);
    }
    int ReadPort(platform::SerialHandle handle, uint8_t* buffer, int count, platform::ReadTimeouts timeouts,
                 const platform::WakeSignal* wake) override {
        ThrowIf(Throws::Read);
        return ScriptedSerialBackend::ReadPort(handle, buffer, count, timeouts, wake);
    }

private:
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
        Pay_Close();
        testing_support::WriteConfigFile(
            testing_support::ProgramDirectory(),
            R"(<Interface><RS232 PortNumber="1" BaudRate="115200" ByteSize="8" StopBits="1" Parity="None"/></Interface>)");
    }
    void TearDown() override { Pay_Close(); }
    ThrowingPort port;
};

TEST_P(ThrowingPlatform, EveryExportFailsInsteadAndTheDriverRecovers) {
    const ThrowRow& row = GetParam();
    port.throws = row.call;
    EXPECT_EQ(Pay_Open(nullptr, "RS232"), row.opens ? RESULT_SUCCESS : RESULT_FAILURE);
    EXPECT_EQ(port.OpenPorts(), row.opens ? 1 : 0) << "a failed open left the port held";

    port.throws = Throws::Nothing;
    ASSERT_EQ(Pay_Open(nullptr, "RS232"), RESULT_SUCCESS);
    port.throws = row.call;
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = -1;
    const TavroResultCode in_use = row.call == Throws::Write || row.call == Throws::Read ? RESULT_FAILURE
                                                                                        : RESULT_SUCCESS;
    EXPECT_EQ(Pay_GetVersion(text, &length), in_use);
    EXPECT_EQ(Tavro_ClearSignature(), in_use);
    auto capture = std::async(std::launch::async, [] { return Tavro_StartCapture(IgnorePenData, 0); });
    if (in_use == RESULT_SUCCESS) {
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(Tavro_ExitCapture(), RESULT_SUCCESS);
    }
    ASSERT_EQ(capture.wait_for(5s), std::future_status::ready) << "the capture did not end";
    EXPECT_EQ(capture.get(), RESULT_FAILURE);

    port.throws = Throws::Nothing;
    EXPECT_EQ(Pay_GetVersion(text, &length), RESULT_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)), "V1");
    EXPECT_EQ(Pay_Close(), RESULT_SUCCESS);
    EXPECT_EQ(port.OpenPorts(), 0);
}

// A capture whose port starts to throw while it runs ends; the driver is
// usable afterwards.
TEST_F(ThrowingPlatform, CaptureEndsWhenItsReadsThrow) {
    ASSERT_EQ(Pay_Open(nullptr, "RS232"), RESULT_SUCCESS);
    auto capture = std::async(std::launch::async, [] { return Tavro_StartCapture(IgnorePenData, 0); });
    std::this_thread::sleep_for(50ms);
    port.throws = Throws::Read;
    ASSERT_EQ(capture.wait_for(5s), std::future_status::ready) << "the capture did not end";
    EXPECT_EQ(capture.get(), RESULT_FAILURE);
    port.throws = Throws::Nothing;
    EXPECT_EQ(Tavro_ClearSignature(), RESULT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Calls, ThrowingPlatform,
                         testing::Values(ThrowRow{"OpenThrows", Throws::Open, false},
                                         ThrowRow{"ConfigureThrows", Throws::Configure, false},
                                         ThrowRow{"WriteThrows", Throws::Write, false},
                                         ThrowRow{"ReadThrows", Throws::Read, false}),
                         [](const testing::TestParamInfo<ThrowRow>& row) { return std::string(row.param.name); });

}  // namespace
