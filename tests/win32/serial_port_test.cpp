// The Win32 serial port backend under wine, against the pad simulator on the
// COM port with_padsim.sh names in TAVRO_TEST_COM_PORT: how its overlapped
// reads end. Each case runs with a simulator of its own (see CMakeLists.txt).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/system_backends.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* LINE_SETTINGS = "baud=115200 parity=N data=8 stop=1";
constexpr int BUFFER_SIZE = 512;
// Generous bounds for what takes well under a second.
constexpr milliseconds PROMPT_BOUND{1000};

Bytes Frame(const Bytes& payload) {
    uint8_t check_xor = 0;
    uint8_t check_sum = 0;
    for (uint8_t byte : payload) {
        check_xor ^= byte;
        check_sum = static_cast<uint8_t>(check_sum + byte);
    }
    Bytes frame = {0x02, static_cast<uint8_t>(payload.size()), 0x00};
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.insert(frame.end(), {check_xor, check_sum, 0x03});
    return frame;
}

const Bytes VERSION_COMMAND = Frame({0x78, 0x46, 0x01});

Bytes VersionReply() {
    const std::string text = "TAVRO-SIM 1.0";
    Bytes payload = {0x06};
    payload.insert(payload.end(), text.begin(), text.end());
    return Frame(payload);
}

milliseconds Since(Clock::time_point start) { return std::chrono::duration_cast<milliseconds>(Clock::now() - start); }

class SerialPort : public testing::Test {
protected:
    platform::SerialBackend& backend = platform::SystemSerialBackend();
    platform::SerialHandle port = platform::INVALID_SERIAL_HANDLE;
    platform::WakeSignal wake;

    void SetUp() override {
        const char* name = std::getenv("TAVRO_TEST_COM_PORT");
        ASSERT_NE(name, nullptr) << "run through with_padsim.sh";
        port_name = name;
        port = backend.OpenPort(port_name.c_str());
        ASSERT_NE(port, platform::INVALID_SERIAL_HANDLE) << port_name;
        ASSERT_TRUE(backend.ConfigurePort(port, LINE_SETTINGS));
    }
    void TearDown() override {
        if (port != platform::INVALID_SERIAL_HANDLE) {
            backend.ClosePort(port);
        }
    }

    void AskForTheVersion() {
        const platform::IoResult written =
            backend.WritePort(port, VERSION_COMMAND.data(), static_cast<int>(VERSION_COMMAND.size()));
        ASSERT_EQ(written.status, platform::IoStatus::Completed);
        ASSERT_EQ(written.count, static_cast<int>(VERSION_COMMAND.size()));
    }
    Bytes Read(platform::ReadTimeouts timeouts, const platform::WakeSignal* wake_signal = nullptr) {
        Bytes buffer(BUFFER_SIZE);
        const platform::IoResult read = backend.ReadPort(port, buffer.data(), BUFFER_SIZE, timeouts, wake_signal);
        EXPECT_NE(read.status, platform::IoStatus::Failed);
        buffer.resize(static_cast<size_t>(read.count));
        return buffer;
    }

    std::string port_name;
};

// padsim --silent: nothing arrives.
TEST_F(SerialPort, ReadOfTotalZeroReturnsAtOnceWithWhatHasArrived) {
    Clock::time_point start = Clock::now();
    EXPECT_EQ(Read({50, 0}), Bytes());
    EXPECT_LT(Since(start), PROMPT_BOUND);
    // Set before the read: it ends at once too.
    wake.Set();
    start = Clock::now();
    EXPECT_EQ(Read({50, 20000}, &wake), Bytes());
    EXPECT_LT(Since(start), PROMPT_BOUND);
}

// padsim --silent. The port's own time-out ends the read, not the backend's
// last resort a second later.
TEST_F(SerialPort, ReadOfASilentLineEndsAtItsTotal) {
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(Read({50, 300}), Bytes());
    const milliseconds took = Since(start);
    EXPECT_GE(took, milliseconds(290));
    EXPECT_LT(took, milliseconds(800));
}

TEST_F(SerialPort, ReadOfTotalZeroTakesTheBytesThatArrived) {
    AskForTheVersion();
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(Read({50, 0}), VersionReply());
}

// The read asks for more than the reply: it ends once the line has been
// quiet for the interval, long before its total.
TEST_F(SerialPort, ReadEndsOnceTheLineIsQuietForTheInterval) {
    AskForTheVersion();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(Read({100, 20000}), VersionReply());
    EXPECT_LT(Since(start), milliseconds(5000));
}

// padsim --split 3 --gap 400: the reply comes in pieces, the line quiet in
// between for less than the read's interval. The wake ends the read with
// the pieces it has; the next read gets the rest, nothing lost between.
TEST_F(SerialPort, WakeEndsAReadWithTheBytesItHasAndTheNextReadGetsTheRest) {
    AskForTheVersion();
    std::thread waker([this] {
        std::this_thread::sleep_for(milliseconds(600));
        wake.Set();
    });
    const Clock::time_point start = Clock::now();
    Bytes received = Read({2000, 20000}, &wake);
    const milliseconds took = Since(start);
    waker.join();
    EXPECT_LT(took, milliseconds(2000)) << "the wake, not the interval, ended the read";
    EXPECT_FALSE(received.empty());
    EXPECT_LT(received.size(), VersionReply().size());
    wake.Clear();
    const Bytes rest = Read({2000, 20000});
    received.insert(received.end(), rest.begin(), rest.end());
    EXPECT_EQ(received, VersionReply());
}

// A read woken while it waits leaves nothing pending: the port closes and
// opens again at once (it is opened for exclusive use).
TEST_F(SerialPort, PortClosedAfterAWokenReadOpensAgain) {
    std::thread waker([this] {
        std::this_thread::sleep_for(milliseconds(200));
        wake.Set();
    });
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(Read({50, 20000}, &wake), Bytes());
    EXPECT_LT(Since(start), milliseconds(200) + PROMPT_BOUND);
    waker.join();
    backend.ClosePort(port);
    port = backend.OpenPort(port_name.c_str());
    ASSERT_NE(port, platform::INVALID_SERIAL_HANDLE);
    ASSERT_TRUE(backend.ConfigurePort(port, LINE_SETTINGS));
    AskForTheVersion();
    EXPECT_EQ(Read({100, 5000}), VersionReply());
}

}  // namespace
