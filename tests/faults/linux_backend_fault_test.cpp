// Faults at the system-call level, which the Linux backends absorb or turn
// into the results the transports know: EINTR and EAGAIN are ridden out, a
// write that stalls fails, a hang-up in the middle of a reply fails the read
// at once, and the wait beneath the hidraw backend tells a device that hung
// up or was closed from one that is only quiet or whose writes stay pending.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/poll_wait.h"
#include "platform/system_backends.h"
#include "pty_pair.h"
#include "signal_storm.h"

namespace {

using fault_test::SignalStorm;
using platform::INVALID_SERIAL_HANDLE;
using platform::PollClock;
using platform::PollOutcome;
using std::chrono::milliseconds;

milliseconds Since(PollClock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(PollClock::now() - start);
}

class SerialSyscallFaults : public testing::Test {
protected:
    serial_test::PtyPair pty;
    platform::SerialBackend& backend = platform::SystemSerialBackend();
    platform::SerialHandle handle = INVALID_SERIAL_HANDLE;

    void SetUp() override {
        ASSERT_TRUE(pty.IsOpen());
        handle = backend.OpenPort(pty.SlavePath().c_str());
        ASSERT_NE(handle, INVALID_SERIAL_HANDLE);
        ASSERT_TRUE(backend.ConfigurePort(handle, "baud=9600 parity=N stop=1 data=8"));
    }

    void TearDown() override { backend.ClosePort(handle); }
};

TEST_F(SerialSyscallFaults, ReadInterruptedBySignalsStillWaitsItsTimeAndReportsQuiet) {
    const int signals_before = SignalStorm::Delivered();
    uint8_t buffer[16] = {};
    const PollClock::time_point start = PollClock::now();
    platform::IoResult result{};
    {
        const SignalStorm storm(pthread_self());
        result = backend.ReadPort(handle, buffer, 16, platform::DEFAULT_READ_TIMEOUTS, nullptr);
    }
    EXPECT_EQ(result.status, platform::IoStatus::TimedOut);
    EXPECT_EQ(result.count, 0);
    EXPECT_GE(Since(start), milliseconds(platform::READ_TOTAL_TIMEOUT_MS - 1));
    EXPECT_GT(SignalStorm::Delivered(), signals_before);
}

TEST_F(SerialSyscallFaults, ReadInterruptedBySignalsKeepsTheBytesItGathered) {
    const std::vector<uint8_t> sent = {0x02, 0x01, 0x00, 0x06};
    pty.Send(sent);
    // More is asked for than came: the read waits out the interval under
    // the signals, then answers with what it has.
    std::vector<uint8_t> buffer(16, 0);
    platform::IoResult result{};
    {
        const SignalStorm storm(pthread_self());
        result = backend.ReadPort(handle, buffer.data(), 16, platform::DEFAULT_READ_TIMEOUTS, nullptr);
    }
    ASSERT_EQ(result.status, platform::IoStatus::Completed);
    ASSERT_EQ(result.count, static_cast<int>(sent.size()));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + result.count), sent);
}

// The write fills the pseudo-terminal (EAGAIN, then waits for room) while
// signals interrupt the waits.
TEST_F(SerialSyscallFaults, WriteThroughAFullLineUnderSignalsCompletes) {
    const std::vector<uint8_t> data(64 * 1024, 0x5A);
    std::vector<uint8_t> received;
    std::thread reader([this, &received] { received = pty.Receive(300); });
    platform::IoResult result{};
    {
        const SignalStorm storm(pthread_self());
        result = backend.WritePort(handle, data.data(), static_cast<int>(data.size()));
    }
    reader.join();
    EXPECT_EQ(result.status, platform::IoStatus::Completed);
    EXPECT_EQ(result.count, static_cast<int>(data.size()));
    EXPECT_EQ(received, data);
}

// Nobody reads the other side: the write fills the line and then waits for
// room that never comes. It fails once the line has taken nothing for the
// stall time (2 s), rather than hold the link for ever.
TEST_F(SerialSyscallFaults, WriteToALineNobodyReadsFailsOnceItStalls) {
    const std::vector<uint8_t> data(1024 * 1024, 0x5A);
    const PollClock::time_point start = PollClock::now();
    auto written = std::async(std::launch::async, [this, &data] {
        return backend.WritePort(handle, data.data(), static_cast<int>(data.size()));
    });
    if (written.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the write still waits";
        // The hang-up ends the write, so that the test can end.
        pty.CloseMaster();
    }
    EXPECT_EQ(written.get().status, platform::IoStatus::Failed);
    EXPECT_GE(Since(start), milliseconds(2000));
}

// The line hangs up (EIO on the tty) after the first bytes of a reply: the
// next read fails at once rather than waiting out its time-outs.
TEST_F(SerialSyscallFaults, HangUpInTheMiddleOfAReplyFailsTheNextReadAtOnce) {
    const std::vector<uint8_t> reply_start = {0x02, 0x05, 0x00};
    pty.Send(reply_start);
    uint8_t buffer[16] = {};
    ASSERT_EQ(backend.ReadPort(handle, buffer, 3, platform::DEFAULT_READ_TIMEOUTS, nullptr).count, 3);
    pty.CloseMaster();
    const PollClock::time_point start = PollClock::now();
    EXPECT_EQ(backend.ReadPort(handle, buffer, 16, platform::DEFAULT_READ_TIMEOUTS, nullptr).status,
              platform::IoStatus::Failed);
    EXPECT_LT(Since(start), milliseconds(platform::READ_INTERVAL_TIMEOUT_MS));
    EXPECT_EQ(backend.WritePort(handle, buffer, 4).status, platform::IoStatus::Failed);
}

// The wait both Linux backends read and write through, on pipes standing in
// for a hidraw node.
struct PollRow {
    std::string name;
    // Prepares the pipe; gives the descriptor to wait on and its events.
    std::function<int(std::array<int, 2>& pipe_ends, short& events)> prepare;
    bool wake_set;
    PollOutcome expected;
};

void PrintTo(const PollRow& row, std::ostream* out) { *out << row.name; }

constexpr milliseconds POLL_DEADLINE{50};

std::vector<PollRow> PollRows() {
    const auto reader_with = [](const std::vector<uint8_t>& bytes, bool writer_closed) {
        return [bytes, writer_closed](std::array<int, 2>& ends, short& events) {
            if (!bytes.empty()) {
                EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            }
            if (writer_closed) {
                close(ends[1]);
                ends[1] = -1;
            }
            events = POLLIN;
            return ends[0];
        };
    };
    return {
        {"ReportWaiting", reader_with({1, 2, 3}, false), false, PollOutcome::Ready},
        {"Quiet", reader_with({}, false), false, PollOutcome::TimedOut},
        {"HungUp", reader_with({}, true), false, PollOutcome::Failed},
        {"ReportWaitingBeforeTheHangUp", reader_with({1, 2, 3}, true), false, PollOutcome::Ready},
        {"QuietAndWoken", reader_with({}, false), true, PollOutcome::Woken},
        {"ReportWaitingAndWoken", reader_with({1}, false), true, PollOutcome::Ready},
        {"DescriptorClosed",
         [](std::array<int, 2>& ends, short& events) {
             const int closed = ends[0];
             close(ends[0]);
             ends[0] = -1;
             events = POLLIN;
             return closed;
         },
         false, PollOutcome::Failed},
        {"WriteStaysPending",
         [](std::array<int, 2>& ends, short& events) {
             fcntl(ends[1], F_SETFL, O_NONBLOCK);
             const std::vector<uint8_t> filler(4096, 0);
             while (write(ends[1], filler.data(), filler.size()) > 0) {
             }
             events = POLLOUT;
             return ends[1];
         },
         false, PollOutcome::TimedOut},
    };
}

class PollFaults : public testing::TestWithParam<PollRow> {};

TEST_P(PollFaults, GiveTheOutcomeTheBackendsExpect) {
    const PollRow& row = GetParam();
    // Made first, so that its descriptor cannot take the number of one a
    // row closes.
    platform::WakeSignal wake;
    std::array<int, 2> ends = {-1, -1};
    ASSERT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
    short events = 0;
    const int fd = row.prepare(ends, events);
    if (row.wake_set) {
        wake.Set();
    }
    const int signals_before = SignalStorm::Delivered();
    PollOutcome outcome = PollOutcome::Failed;
    const PollClock::time_point start = PollClock::now();
    {
        const SignalStorm storm(pthread_self());
        outcome = platform::WaitForDescriptor(fd, events, start + POLL_DEADLINE, &wake);
    }
    EXPECT_EQ(outcome, row.expected);
    if (row.expected == PollOutcome::TimedOut) {
        // Interrupted again and again, the wait still lasts until its deadline.
        EXPECT_GE(Since(start), POLL_DEADLINE - milliseconds(1));
        EXPECT_GT(SignalStorm::Delivered(), signals_before);
    }
    for (const int end : ends) {
        if (end >= 0) {
            close(end);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, PollFaults, testing::ValuesIn(PollRows()),
                         [](const testing::TestParamInfo<PollRow>& row) { return row.param.name; });

}  // namespace
