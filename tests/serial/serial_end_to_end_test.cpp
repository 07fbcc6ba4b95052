// The driver library, loaded as a host loads it, against the simulated pad
// on a pseudo-terminal.

#include <limits.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "driver_copy.h"
#include "pty_server.h"

namespace serial_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Written to the interface file as a number; the line test expects the matching B115200 constant,
// so the two change together.
constexpr int BAUD_RATE = 115200;

// Answers every version request the pad receives with a version frame, and
// nothing else: with a silent pad, the line that answers only the open and
// the version.
class VersionResponder {
public:
    VersionResponder(padsim::PtyPadServer& server, std::vector<uint8_t> answer_payload)
        : pad(server), payload(std::move(answer_payload)), thread([this] { Run(); }) {}
    // The flag ends the loop and the join waits for it; destroying a thread that is still joinable
    // would end the process.
    ~VersionResponder() {
        stop = true;
        thread.join();
    }
    VersionResponder(const VersionResponder&) = delete;
    VersionResponder& operator=(const VersionResponder&) = delete;

private:
    // Held by reference and used from the thread, so the server must outlive this object.
    padsim::PtyPadServer& pad;
    std::vector<uint8_t> payload;
    std::atomic<bool> stop{false};
    // Declared last because members are initialised in this order: the thread starts running at
    // once and uses the three members above.
    std::thread thread;

    void Run() {
        // Counts the requests already looked at. Each poll fetches the whole list again, and this
        // index keeps a request from being answered twice.
        size_t seen = 0;
        while (!stop) {
            const std::vector<std::vector<uint8_t>> payloads = pad.Model().ReceivedPayloads();
            for (; seen < payloads.size(); ++seen) {
                // The size test comes first, so the command byte at index 2 exists when it is
                // read.
                if (payloads[seen].size() == 3 && payloads[seen][2] == padsim::COMMAND_VERSION) {
                    // Sent straight to the line, so the answer goes out even when the pad itself
                    // is set to be silent.
                    pad.SendRaw(padsim::MakeFrame(payload));
                }
            }
            std::this_thread::sleep_for(milliseconds(2));
        }
    }
};

class SerialEndToEndTest : public testing::Test {
protected:
    std::unique_ptr<padsim::PtyPadServer> pad;
    DriverCopy driver;

    // The library is loaded before a test writes the interface file, so these tests rely on the
    // driver reading that file at open and not at load.
    void SetUp() override { ASSERT_TRUE(driver.Load()); }
    // The result is ignored: a test may have closed the driver already or never opened it, and
    // close then reports a failure.
    void TearDown() override { driver.pay_close(); }

    // Starts a pad and points the driver at it.
    void StartPad(padsim::PadConfig config = {}, padsim::PtyServeOptions options = {}) {
        // Calling this again in one test replaces the pad. The old server is destroyed by the
        // assignment, before the new one is started, and the interface file is then written again
        // with the new path.
        pad = std::make_unique<padsim::PtyPadServer>(std::move(config), options);
        ASSERT_TRUE(pad->Start());
        ASSERT_TRUE(driver.WriteSerialConfig(pad->SlavePath(), BAUD_RATE));
    }

    void OpenOrFail() { ASSERT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_SUCCESS); }

    std::string Version(TavroResultCode expected = RESULT_SUCCESS) {
        uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
        // Starts negative so that a call which leaves the length alone gives an empty string, and
        // the unfilled buffer is not read. The text is cut by this length and needs no terminator.
        int32_t length = -1;
        EXPECT_EQ(driver.pay_get_version(text, &length), expected);
        return length >= 0 ? std::string(text, text + length) : std::string();
    }
};

TEST_F(SerialEndToEndTest, OpenSetsTheLineUp) {
    StartPad();
    OpenOrFail();
    termios settings{};
    ASSERT_TRUE(pad->LineSettings(settings));
    EXPECT_EQ(cfgetospeed(&settings), B115200);
    // The frames are binary. Software flow control would take some byte values as signals,
    // canonical mode would hold input until a line end, and echo would send the pad's bytes back
    // to it.
    EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);
}

TEST_F(SerialEndToEndTest, CommandsWithoutOpenAreRefused) {
    EXPECT_EQ(Version(RESULT_NOT_OPEN), "");
    EXPECT_EQ(driver.clear_signature(), RESULT_NOT_OPEN);
    EXPECT_EQ(driver.exit_capture(), RESULT_NOT_OPEN);
    // Close without an open gives the general failure, not the code for a driver that is not open.
    EXPECT_EQ(driver.pay_close(), RESULT_FAILURE);
}

TEST_F(SerialEndToEndTest, OpenFailsWithoutConfigOrWithWrongInterface) {
    // A running pad and a valid interface file leave the interface name as the cause of the first
    // two failures: it is case-sensitive and may not be null. Removing the file then makes the
    // correct name fail too.
    StartPad();
    EXPECT_EQ(driver.pay_open(nullptr, "rs232"), RESULT_FAILURE);
    EXPECT_EQ(driver.pay_open(nullptr, nullptr), RESULT_FAILURE);
    std::filesystem::remove(std::filesystem::path(driver.Directory()) / TAVRO_CONFIG_FILE_NAME);
    EXPECT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_FAILURE);
}

// A refused start returns at once; this bounds the wait for a capture that
// was wrongly begun, which would block until ended.
constexpr milliseconds REFUSED_START_BOUND{5000};

// The callback takes no user pointer, so the count lives outside the test. It is atomic because
// the callback can run on another thread than the one reading it.
std::atomic<int> pen_data_calls{0};

void TAVRO_CALL CountPenData(const uint8_t*, int32_t, int32_t) { ++pen_data_calls; }

// Wraps the export in a plain function so that all the commands fit the run pointer of the case
// table.
TavroResultCode ClearSignature(DriverCopy& driver) { return driver.clear_signature(); }

TavroResultCode ExitCapture(DriverCopy& driver) { return driver.exit_capture(); }

// Starts a capture that the pad refuses: the export must return by itself,
// without pen data, and is ended from here only when it did not.
TavroResultCode StartCapture(DriverCopy& driver) {
    // The counter is shared by the cases run in one process, so each start clears it.
    pen_data_calls = 0;
    // A running capture blocks its caller, hence the separate thread. The explicit launch policy
    // matters: a deferred call would not start until the result was fetched, and the wait below
    // would never find it ready.
    std::future<TavroResultCode> returned =
        std::async(std::launch::async, [&driver] { return driver.start_capture(CountPenData, 0); });
    if (returned.wait_for(REFUSED_START_BOUND) != std::future_status::ready) {
        ADD_FAILURE() << "the refused start began a capture";
        // Ends the capture so that the blocked call returns; without this, fetching the result
        // below could wait without end.
        driver.exit_capture();
    }
    const TavroResultCode result = returned.get();
    EXPECT_EQ(pen_data_calls, 0);
    return result;
}

// The command byte both selects what the pad refuses and names the last request the pad must have
// seen.
struct RefusalCase {
    const char* name;
    uint8_t command;
    TavroResultCode (*run)(DriverCopy&);
    uint8_t refusal;
    TavroResultCode expected;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SerialRefusal : public SerialEndToEndTest, public testing::WithParamInterface<RefusalCase> {};

// The export gives the code of the pad's refusal byte, and the connection
// stays open with no capture running: the next command works and an open is
// not turned away as during a capture.
TEST_P(SerialRefusal, GivesTheRefusalAndKeepsTheConnection) {
    padsim::PadConfig config;
    // Refusing this one command leaves the version request working, which the open depends on.
    config.refusal_codes[GetParam().command] = GetParam().refusal;
    StartPad(config);
    OpenOrFail();
    EXPECT_EQ(GetParam().run(driver), GetParam().expected);
    // Checked before the next version call, which would itself become the last payload.
    EXPECT_EQ(pad->Model().ReceivedPayloads().back()[2], GetParam().command);
    EXPECT_EQ(Version(), "TAVRO-SIM 1.0");
    EXPECT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    EXPECT_EQ(Version(), "TAVRO-SIM 1.0");
}

// Per command one refusal byte the driver knows and one it does not.
INSTANTIATE_TEST_SUITE_P(
    Commands, SerialRefusal,
    testing::Values(RefusalCase{"ClearKnownByte", padsim::COMMAND_CLEAR, ClearSignature, 0xE8, RESULT_PAD_E8},
                    RefusalCase{"ClearUnknownByte", padsim::COMMAND_CLEAR, ClearSignature, 0x55, RESULT_FAILURE},
                    RefusalCase{"ExitKnownByte", padsim::COMMAND_EXIT, ExitCapture, 0x18, RESULT_PAD_18},
                    RefusalCase{"ExitAcknowledgementByte", padsim::COMMAND_EXIT, ExitCapture, 0x06, RESULT_FAILURE},
                    RefusalCase{"StartKnownByte", padsim::COMMAND_START, StartCapture, 0xC1, RESULT_PAD_C1_ED},
                    RefusalCase{"StartUnknownByte", padsim::COMMAND_START, StartCapture, 0xEF, RESULT_FAILURE}),
    [](const testing::TestParamInfo<RefusalCase>& param_info) { return param_info.param.name; });

TEST_F(SerialEndToEndTest, RefusedVersionFailsOpenAndReleasesPort) {
    padsim::PadConfig config;
    config.refusal_codes[padsim::COMMAND_VERSION] = 0xE1;
    StartPad(config);
    EXPECT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_FAILURE);
    // The failed open leaves no connection behind, so there is nothing to close.
    EXPECT_EQ(driver.pay_close(), RESULT_FAILURE);
    DriverCopy other;
    ASSERT_TRUE(other.Load());
    ASSERT_TRUE(other.WriteSerialConfig(pad->SlavePath(), BAUD_RATE));
    // The port is free again: the other driver gets as far as the pad's
    // refusal, which a held port would not let it reach.
    EXPECT_EQ(other.pay_open(nullptr, "RS232"), RESULT_FAILURE);
    // One version request from each driver. A port still held by the first would have stopped the
    // second before it sent anything, leaving one.
    EXPECT_EQ(pad->Model().ReceivedPayloads().size(), 2u);
}

TEST_F(SerialEndToEndTest, SilentPadGivesFailureAndConnectionStaysOpen) {
    padsim::PadConfig config;
    config.silent = true;
    StartPad(config);
    // The open needs a version answer, which the silent pad does not give. The payload starts with
    // the acknowledgement byte, and the driver hands out the rest, here S1.
    const VersionResponder responder(*pad, {0x06, 'S', '1'});
    OpenOrFail();
    EXPECT_EQ(driver.clear_signature(), RESULT_FAILURE);
    EXPECT_EQ(Version(), "S1");
    // The version request of the open, the unanswered clear and the later version request: the
    // clear was sent once and not repeated.
    EXPECT_EQ(pad->Model().ReceivedPayloads().size(), 3u);
}

TEST_F(SerialEndToEndTest, ReplyInPiecesIsGathered) {
    padsim::PtyServeOptions options;
    // The version text alone has 13 characters, so its reply takes at least five pieces, with four
    // gaps of 40 ms between them.
    options.reply_piece_size = 3;
    options.piece_gap_ms = 40;
    StartPad({}, options);
    OpenOrFail();
    EXPECT_EQ(Version(), "TAVRO-SIM 1.0");
    EXPECT_EQ(driver.clear_signature(), RESULT_SUCCESS);
}

TEST_F(SerialEndToEndTest, LoneAcknowledgementFailsOpen) {
    padsim::PadConfig config;
    config.lone_ack = true;
    StartPad(config);
    // The acknowledgement byte without a version text does not complete the open.
    EXPECT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_FAILURE);
}

TEST_F(SerialEndToEndTest, LoneAcknowledgementAnswersCommandAtOnce) {
    padsim::PadConfig config;
    config.silent = true;
    StartPad(config);
    const VersionResponder responder(*pad, {0x06, 'S', '1'});
    OpenOrFail();
    std::thread acknowledge([this] {
        // The first payload is the version request of the open, so the second is the clear
        // command. Waiting for it keeps the byte from arriving before the command that it answers.
        while (pad->Model().ReceivedPayloads().size() < 2) {
            std::this_thread::sleep_for(milliseconds(2));
        }
        pad->SendRaw({0x06});
    });
    const Clock::time_point start = Clock::now();
    // One byte is not an accepted reply.
    EXPECT_EQ(driver.clear_signature(), RESULT_FAILURE);
    const auto elapsed = Clock::now() - start;
    acknowledge.join();
    // The reply pause and one quiet interval: no second read's total
    // time-out on top.
    EXPECT_GE(elapsed, milliseconds(300));
    EXPECT_LT(elapsed, milliseconds(300 + 50 + 200));
}

TEST_F(SerialEndToEndTest, SecondDriverCannotOpenTheSamePort) {
    StartPad();
    OpenOrFail();
    DriverCopy other;
    ASSERT_TRUE(other.Load());
    ASSERT_TRUE(other.WriteSerialConfig(pad->SlavePath(), BAUD_RATE));
    // The refused open must not disturb the first driver, and the port passes to the second once
    // the first has closed.
    EXPECT_EQ(other.pay_open(nullptr, "RS232"), RESULT_FAILURE);
    EXPECT_EQ(Version(), "TAVRO-SIM 1.0");
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
    EXPECT_EQ(other.pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    EXPECT_EQ(other.pay_close(), RESULT_SUCCESS);
}

TEST_F(SerialEndToEndTest, OpenAgainReplacesTheConnection) {
    StartPad();
    OpenOrFail();
    // The port turns away a second holder, so the driver's own earlier link must not stand in the
    // way of this open.
    OpenOrFail();
    EXPECT_EQ(Version(), "TAVRO-SIM 1.0");
}

bool ProcessHoldsFile(const std::string& path) {
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // Each entry links to the file its descriptor stands for. A descriptor may vanish during
        // the walk; with the error argument that gives an empty path, which does not match, in
        // place of an exception.
        if (std::filesystem::read_symlink(entry.path(), error) == path) {
            return true;
        }
    }
    return false;
}

struct DropCase {
    const char* name;
    int drop_after_ms;
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class SerialLineDrop : public SerialEndToEndTest, public testing::WithParamInterface<DropCase> {};

TEST_P(SerialLineDrop, FailsCommandThenClosesAndOpensANewLine) {
    StartPad();
    OpenOrFail();
    // Kept because the second StartPad replaces the pad and with it the path.
    const std::string old_path = pad->SlavePath();
    std::thread dropper([this] {
        std::this_thread::sleep_for(milliseconds(GetParam().drop_after_ms));
        pad->DropLine();
    });
    EXPECT_EQ(Version(RESULT_FAILURE), "");
    dropper.join();
    // A dropped line still counts as open: commands give the general failure and not the code for
    // a closed driver, and close succeeds once.
    EXPECT_EQ(driver.clear_signature(), RESULT_FAILURE);
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
    EXPECT_FALSE(ProcessHoldsFile(old_path));

    // The same loaded driver moves to a new terminal here, since its next open reads the rewritten
    // interface file.
    StartPad();
    OpenOrFail();
    EXPECT_EQ(Version(), "TAVRO-SIM 1.0");
}

// A delay of 200 ms falls inside the driver's pause of 300 ms between sending a command and
// reading the reply, so the line goes while a command is under way.
INSTANTIATE_TEST_SUITE_P(Drops, SerialLineDrop,
                         testing::Values(DropCase{"BeforeTheCommand", 0}, DropCase{"DuringTheReplyPause", 200}),
                         [](const testing::TestParamInfo<DropCase>& param_info) { return param_info.param.name; });

TEST_F(SerialEndToEndTest, ConfigInTheWorkingDirectoryIsNotUsed) {
    StartPad();
    std::filesystem::remove(std::filesystem::path(driver.Directory()) / TAVRO_CONFIG_FILE_NAME);
    const std::string working = MakeTemporaryDirectory();
    // This file is valid and names a working pad, so an open that looked in the working directory
    // would succeed.
    ASSERT_TRUE(padsim::WriteSerialConfig(working, pad->SlavePath(), BAUD_RATE));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(working);
    // The working directory belongs to the whole process. An expectation, unlike an assertion,
    // lets the test go on after a failure and restore it before the temporary directory is
    // removed.
    EXPECT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_FAILURE);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(working);
    EXPECT_TRUE(pad->Model().ReceivedPayloads().empty());
}

}  // namespace
}  // namespace serial_test
