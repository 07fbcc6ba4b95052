// The Linux serial backend against a pseudo-terminal.

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/system_backends.h"
#include "pty_pair.h"

namespace platform {

// Read back in a failed expectation.
void PrintTo(const IoResult& result, std::ostream* os) {
    // Indexed by the enum's value, so the order here has to follow that of IoStatus.
    const char* statuses[] = {"Completed", "TimedOut", "Woken", "Failed"};
    *os << statuses[static_cast<int>(result.status)] << " with " << result.count << " bytes";
}

namespace {

using serial_test::PtyPair;
using serial_test::SendStep;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The count includes the entries "." and ".." and the descriptor opendir itself holds. That
// surplus is the same in each call, so compare two counts and do not read one as an absolute
// number.
int OpenDescriptorCount() {
    DIR* directory = opendir("/proc/self/fd");
    int count = 0;
    while (readdir(directory) != nullptr) {
        ++count;
    }
    closedir(directory);
    return count;
}

// Expected result of a transfer that completed with this many bytes; it is compared whole, so a
// right count with another status still fails.
platform::IoResult Moved(int count) { return {platform::IoStatus::Completed, count}; }
constexpr platform::IoResult NOTHING_CAME{platform::IoStatus::TimedOut, 0};
constexpr platform::IoResult FAILED{platform::IoStatus::Failed, 0};

milliseconds Since(Clock::time_point start) { return std::chrono::duration_cast<milliseconds>(Clock::now() - start); }

// Opens the slave side of a fresh pseudo-terminal for each test, while the test plays the far end
// through pty. A test that closes the port itself must store the reopened handle in the member,
// because TearDown closes whatever is there. TearDown also runs when SetUp fails, and then passes
// the invalid handle.
class LinuxSerialPortTest : public testing::Test {
protected:
    SerialBackend& backend = SystemSerialBackend();
    PtyPair pty;
    SerialHandle handle = INVALID_SERIAL_HANDLE;

    void SetUp() override {
        ASSERT_TRUE(pty.IsOpen());
        handle = backend.OpenPort(pty.SlavePath().c_str());
        ASSERT_NE(handle, INVALID_SERIAL_HANDLE);
    }

    void TearDown() override { backend.ClosePort(handle); }

    // Reads the attributes back through the pseudo-terminal, not through the backend under test.
    // The checks are EXPECT because ASSERT needs a function that returns void.
    termios2 Configure(const char* text) {
        EXPECT_TRUE(backend.ConfigurePort(handle, text)) << text;
        termios2 attributes{};
        EXPECT_TRUE(pty.SlaveAttributes(attributes));
        return attributes;
    }
};

TEST_F(LinuxSerialPortTest, ConfigureSetsRawModeWithoutFlowControl) {
    // The text asks for flow control in four ways; the call accepts it, yet the checks below want
    // every flow control flag off.
    const termios2 attributes = Configure("baud=9600 parity=n data=8 stop=1 xon=on octs=on rts=hs dtr=hs");
    EXPECT_EQ(attributes.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK | IGNPAR),
              0u);
    EXPECT_EQ(attributes.c_oflag & OPOST, 0u);
    EXPECT_EQ(attributes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(attributes.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(attributes.c_cflag & CREAD, 0u);
    EXPECT_NE(attributes.c_cflag & CLOCAL, 0u);
    // With both at zero a read() returns at once with whatever is queued, which leaves the waiting
    // to the time-outs given to ReadPort.
    EXPECT_EQ(attributes.c_cc[VMIN], 0);
    EXPECT_EQ(attributes.c_cc[VTIME], 0);
}

struct SpeedCase {
    const char* text;
    uint32_t speed;
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.text; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class LinuxSerialSpeed : public LinuxSerialPortTest, public testing::WithParamInterface<SpeedCase> {};

TEST_P(LinuxSerialSpeed, AppliesBaudRate) {
    Configure(GetParam().text);
    EXPECT_EQ(pty.SlaveSpeed(), GetParam().speed);
}

// 250000 and 31250 have no B constant, so they show that arbitrary rates reach the line too.
INSTANTIATE_TEST_SUITE_P(Rates, LinuxSerialSpeed,
                         testing::Values(SpeedCase{"baud=9600", 9600}, SpeedCase{"baud=115200", 115200},
                                         SpeedCase{"baud=1200", 1200}, SpeedCase{"baud=250000", 250000},
                                         SpeedCase{"baud=31250", 31250}));

// Run once with a rate that has no B constant and once with one that has, since the two are stored
// differently and each must survive a later call without baud.
TEST_F(LinuxSerialPortTest, SpeedNotGivenIsKept) {
    Configure("baud=250000");
    Configure("parity=e");
    EXPECT_EQ(pty.SlaveSpeed(), 250000u);
    Configure("baud=19200");
    Configure("stop=2");
    EXPECT_EQ(pty.SlaveSpeed(), 19200u);
}

// A pseudo-terminal forces eight data bits and clears PARENB whatever it is
// told; the flags it keeps show the parity and stop bits were applied.
struct FramingCase {
    const char* text;
    // The flags wanted out of PARODD, CMSPAR and CSTOPB only; the test masks off the rest.
    tcflag_t expected;
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.text; }

class LinuxSerialFraming : public LinuxSerialPortTest, public testing::WithParamInterface<FramingCase> {};

TEST_P(LinuxSerialFraming, AppliesParityAndStopBits) {
    const termios2 attributes = Configure(GetParam().text);
    EXPECT_EQ(attributes.c_cflag & (PARODD | CMSPAR | CSTOPB), GetParam().expected);
}

// Mark and space both set CMSPAR, and PARODD tells them apart. Even parity expects 0 because its
// own flag, PARENB, is not among those compared. Termios has no flag for 1.5 stop bits, so it sets
// CSTOPB as 2 does.
INSTANTIATE_TEST_SUITE_P(Framings, LinuxSerialFraming,
                         testing::Values(FramingCase{"parity=n stop=1", 0}, FramingCase{"parity=e stop=1", 0},
                                         FramingCase{"parity=o stop=2", PARODD | CSTOPB},
                                         FramingCase{"parity=m stop=1", PARODD | CMSPAR},
                                         FramingCase{"parity=s stop=1.5", CMSPAR | CSTOPB}));

TEST_F(LinuxSerialPortTest, RefusesBadSettingsAndLeavesPortAsItWas) {
    Configure("baud=9600");
    // One bad setting refuses the whole text, even beside a good one as in the last entry.
    for (const char* text : {"baud=0", "parity=q", "data=9", "bogus=1", "baud=9600 stop=3"}) {
        EXPECT_FALSE(backend.ConfigurePort(handle, text)) << text;
    }
    EXPECT_EQ(pty.SlaveSpeed(), 9600u);
    EXPECT_FALSE(backend.ConfigurePort(handle, nullptr));
}

TEST_F(LinuxSerialPortTest, BytesPassUnchangedBothWays) {
    Configure("baud=9600 parity=n data=8 stop=1");
    // Every byte value is sent, because a cooked line would act on some of them: 0x03 interrupts,
    // 0x0D becomes 0x0A, and 0x11 and 0x13 are flow control.
    std::vector<uint8_t> all(256);
    for (size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<uint8_t>(i);
    }
    pty.Send(all);
    // The 16 spare bytes would catch anything the line added. They also mean the read ends by
    // quiet, not by a full buffer.
    std::vector<uint8_t> received(all.size() + 16);
    EXPECT_EQ(backend.ReadPort(handle, received.data(), static_cast<int>(received.size()),
                               platform::DEFAULT_READ_TIMEOUTS, nullptr),
              Moved(256));
    received.resize(256);
    EXPECT_EQ(received, all);

    EXPECT_EQ(backend.WritePort(handle, all.data(), static_cast<int>(all.size())), Moved(256));
    EXPECT_EQ(pty.Receive(), all);
}

TEST_F(LinuxSerialPortTest, PurgeDropsQueuedInput) {
    Configure("baud=9600");
    pty.Send({1, 2, 3});
    // Gives the bytes time to reach the slave's input queue. If they came after the purge, the
    // read below would return them ahead of the 4.
    std::this_thread::sleep_for(milliseconds(20));
    backend.PurgePort(handle);
    pty.Send({4});
    uint8_t buffer[8] = {};
    EXPECT_EQ(backend.ReadPort(handle, buffer, 8, platform::DEFAULT_READ_TIMEOUTS, nullptr), Moved(1));
    EXPECT_EQ(buffer[0], 4);
}

TEST_F(LinuxSerialPortTest, WritesLargerThanThePtyBufferComplete) {
    Configure("baud=9600");
    std::vector<uint8_t> data(64 * 1024, 0x5A);
    std::vector<uint8_t> received;
    // 64 KiB is more than the pseudo-terminal holds, so the write can complete only while this
    // thread drains the master. The vector belongs to the thread until join, and is compared only
    // after it.
    std::thread reader([this, &received] { received = pty.Receive(300); });
    EXPECT_EQ(backend.WritePort(handle, data.data(), static_cast<int>(data.size())),
              Moved(static_cast<int>(data.size())));
    reader.join();
    EXPECT_EQ(received, data);
}

TEST_F(LinuxSerialPortTest, ReadOfNothingReturnsZeroAfterTotalTimeout) {
    Configure("baud=9600");
    uint8_t buffer[16];
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(backend.ReadPort(handle, buffer, 16, platform::DEFAULT_READ_TIMEOUTS, nullptr), NOTHING_CAME);
    const milliseconds elapsed = Since(start);
    EXPECT_GE(elapsed, milliseconds(READ_TOTAL_TIMEOUT_MS));
    // The extra 150 ms allows for a slow scheduler; the lower bound needs no such room, as a read
    // of nothing must not end early.
    EXPECT_LT(elapsed, milliseconds(READ_TOTAL_TIMEOUT_MS + 150));
}

TEST_F(LinuxSerialPortTest, ReadEndsAfterIntervalOfQuiet) {
    Configure("baud=9600");
    pty.Send({1, 2, 3});
    uint8_t buffer[16];
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(backend.ReadPort(handle, buffer, 16, platform::DEFAULT_READ_TIMEOUTS, nullptr), Moved(3));
    const milliseconds elapsed = Since(start);
    // At least the interval but less than the total: the quiet after the third byte ended the
    // read, not the total time-out.
    EXPECT_GE(elapsed, milliseconds(READ_INTERVAL_TIMEOUT_MS));
    EXPECT_LT(elapsed, milliseconds(READ_TOTAL_TIMEOUT_MS));
}

TEST_F(LinuxSerialPortTest, ReadGathersBytesWithinTheInterval) {
    Configure("baud=9600");
    // Each gap is shorter than the interval time-out, so the wait starts anew with each byte and
    // one read returns all four.
    pty.SendSteps({{0, {1}}, {20, {2}}, {20, {3}}, {20, {4}}});
    uint8_t buffer[16];
    EXPECT_EQ(backend.ReadPort(handle, buffer, 16, platform::DEFAULT_READ_TIMEOUTS, nullptr), Moved(4));
}

TEST_F(LinuxSerialPortTest, ReadStopsAtTotalTimeoutWhileBytesKeepComing) {
    Configure("baud=9600");
    std::vector<SendStep> steps;
    // The gaps are too short for the interval time-out to end the read, and the steps together
    // outlast the total one. The read must therefore stop partway through the 20 bytes.
    for (int i = 0; i < 20; ++i) {
        steps.push_back({25, {static_cast<uint8_t>(i)}});
    }
    pty.SendSteps(steps);
    uint8_t buffer[32];
    const Clock::time_point start = Clock::now();
    // How many bytes arrive depends on timing, so only the count is taken and checked against
    // bounds.
    const int count = backend.ReadPort(handle, buffer, 32, platform::DEFAULT_READ_TIMEOUTS, nullptr).count;
    const milliseconds elapsed = Since(start);
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 20);
    EXPECT_GE(elapsed, milliseconds(READ_TOTAL_TIMEOUT_MS));
    EXPECT_LT(elapsed, milliseconds(READ_TOTAL_TIMEOUT_MS + 150));
}

TEST_F(LinuxSerialPortTest, ReadReturnsOnceCountArrived) {
    Configure("baud=9600");
    // Bytes keep coming: a read that waited for quiet would run to the
    // total time-out.
    std::vector<SendStep> steps = {{0, {1, 2, 3, 4, 5, 6}}};
    for (int i = 0; i < 15; ++i) {
        steps.push_back({20, {7}});
    }
    pty.SendSteps(steps);
    uint8_t buffer[4];
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(backend.ReadPort(handle, buffer, 4, platform::DEFAULT_READ_TIMEOUTS, nullptr), Moved(4));
    // Ending 50 ms or more ahead of the total time-out shows that the full buffer ended the read.
    EXPECT_LT(Since(start), milliseconds(READ_TOTAL_TIMEOUT_MS - 50));
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[3], 4);
    // Bytes beyond the requested count stay queued: the first read took 1 to 4, and this one gets
    // 5 and 6 before any of the later 7s.
    EXPECT_EQ(backend.ReadPort(handle, buffer, 2, platform::DEFAULT_READ_TIMEOUTS, nullptr), Moved(2));
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(buffer[1], 6);
}

TEST_F(LinuxSerialPortTest, SecondOpenFailsWithoutLeakingDescriptor) {
    // The fixture already holds the port, so the open below is the second one. Equal counts show
    // that the refused open gave back whatever descriptor it took.
    const int before = OpenDescriptorCount();
    EXPECT_EQ(backend.OpenPort(pty.SlavePath().c_str()), INVALID_SERIAL_HANDLE);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(LinuxSerialPortTest, PortCanBeOpenedAgainAfterClose) {
    backend.ClosePort(handle);
    // Stored in the member so that TearDown closes the new handle and not the stale one.
    handle = backend.OpenPort(pty.SlavePath().c_str());
    EXPECT_NE(handle, INVALID_SERIAL_HANDLE);
}

// A child made by fork() while the port was open, waiting on a pipe: it
// does not keep the port's lock once the parent has closed it.
TEST_F(LinuxSerialPortTest, AForkedChildDoesNotKeepThePortLocked) {
    // The child blocks reading this pipe, and so stays alive with its copy of the port's
    // descriptor until the parent closes the write end.
    int child_waits[2];
    ASSERT_EQ(pipe(child_waits), 0);
    const pid_t child = fork();
    if (child == 0) {
        // With its own copy of the write end open, the child would never see end of file, and the
        // waitpid below would not return.
        close(child_waits[1]);
        char end = 0;
        // End of file makes read return 0, which becomes the exit status. _exit leaves without
        // running the test program's exit handlers a second time in the child.
        _exit(static_cast<int>(read(child_waits[0], &end, 1)));
    }
    close(child_waits[0]);
    backend.ClosePort(handle);
    // A flock lock belongs to the open file description, which the child shares after fork.
    // Closing the parent's descriptor alone would leave such a lock in place and this open would
    // fail.
    handle = backend.OpenPort(pty.SlavePath().c_str());
    EXPECT_NE(handle, INVALID_SERIAL_HANDLE);
    // Has to come before waitpid, since it is what lets the child end.
    close(child_waits[1]);
    waitpid(child, nullptr, 0);
}

TEST_F(LinuxSerialPortTest, HangUpFailsReadPromptlyAndWrite) {
    Configure("baud=9600");
    // Closing the last master descriptor hangs up the slave, as an unplugged adapter would.
    pty.CloseMaster();
    uint8_t buffer[16] = {};
    const Clock::time_point start = Clock::now();
    // A hang-up must be reported as Failed, not as a time-out with no bytes, so that a caller can
    // tell a lost line from a quiet one. The second read shows that the failure lasts.
    EXPECT_EQ(backend.ReadPort(handle, buffer, 16, platform::DEFAULT_READ_TIMEOUTS, nullptr), FAILED);
    EXPECT_LT(Since(start), milliseconds(READ_TOTAL_TIMEOUT_MS - 50));
    EXPECT_EQ(backend.ReadPort(handle, buffer, 16, platform::DEFAULT_READ_TIMEOUTS, nullptr), FAILED);
    EXPECT_EQ(backend.WritePort(handle, buffer, 4), FAILED);
}

TEST_F(LinuxSerialPortTest, HangUpDuringReadFailsIt) {
    Configure("baud=9600");
    std::thread closer([this] {
        // The delay lets the read below start waiting first, so that the hang-up has to wake it.
        std::this_thread::sleep_for(milliseconds(30));
        pty.CloseMaster();
    });
    uint8_t buffer[16] = {};
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(backend.ReadPort(handle, buffer, 16, platform::DEFAULT_READ_TIMEOUTS, nullptr), FAILED);
    EXPECT_LT(Since(start), milliseconds(READ_TOTAL_TIMEOUT_MS));
    closer.join();
}

TEST(LinuxSerialOpenTest, RefusesWhatIsNotAnOpenableTty) {
    SerialBackend& backend = SystemSerialBackend();
    const int before = OpenDescriptorCount();
    // /dev/null opens but is no terminal, so it is refused only after a descriptor exists, which
    // the count below would show if it stayed open. Under the port name mapping, COM999 means
    // /dev/ttyS998.
    for (const char* name : {"/nonexistent/tty", "/dev/null", "", "\\\\.\\COM999"}) {
        EXPECT_EQ(backend.OpenPort(name), INVALID_SERIAL_HANDLE) << name;
    }
    EXPECT_EQ(backend.OpenPort(nullptr), INVALID_SERIAL_HANDLE);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(LinuxSerialOpenTest, InvalidHandleFailsEveryCall) {
    SerialBackend& backend = SystemSerialBackend();
    uint8_t buffer[4] = {};
    EXPECT_FALSE(backend.ConfigurePort(INVALID_SERIAL_HANDLE, "baud=9600"));
    EXPECT_EQ(backend.ReadPort(INVALID_SERIAL_HANDLE, buffer, 4, platform::DEFAULT_READ_TIMEOUTS, nullptr), FAILED);
    EXPECT_EQ(backend.WritePort(INVALID_SERIAL_HANDLE, buffer, 4), FAILED);
    // These two return nothing; the test asks only that they come back.
    backend.PurgePort(INVALID_SERIAL_HANDLE);
    backend.ClosePort(INVALID_SERIAL_HANDLE);
}

}  // namespace
}  // namespace platform
