// The serial byte channel on the Linux backend, against a pseudo-terminal.

#include "transport/serial_byte_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "platform/system_backends.h"
#include "pty_pair.h"
#include "scripted_serial_backend.h"
#include "transport/serial_reply.h"

namespace tavro {
namespace {

using serial_test::PtyPair;

class SerialByteChannelPtyTest : public testing::Test {
protected:
    // Declared before the channel, so the channel is destroyed first and the terminal outlives its
    // user.
    PtyPair pty;
    SerialByteChannel channel{platform::SystemSerialBackend()};

    void SetUp() override { ASSERT_TRUE(pty.IsOpen()); }
    void TearDown() override { channel.Close(); }

    bool Open(const std::string& text) {
        return channel.Open(text.c_str(), pty.SlavePath().c_str()) == platform::IoStatus::Completed;
    }
    // Gathers the reply to a command written just now, outside a capture.
    platform::IoResult GatherReply(uint8_t* reply, int capacity) {
        // Both deadlines count from this call, the second one second after the first, so a test
        // has to queue the pad's bytes just before it.
        const LinkClock::time_point now = LinkClock::now();
        const ReplyDeadlines deadlines{now + REPLY_WINDOW, now + REPLY_WINDOW + std::chrono::seconds(1)};
        return GatherSerialReply(channel, reply, capacity, deadlines, never_set);
    }

    // Whether a byte written now goes out: the port is open.
    bool WriteWorks() {
        const uint8_t ping[] = {0x55};
        return channel.Write(ping, 1).status == platform::IoStatus::Completed;
    }

    // Passed to each gather as its wake signal; as it stays unset, a gather ends through bytes, a
    // deadline or a failure.
    platform::WakeSignal never_set;
    // A failed assertion leaves this helper alone; the test body that called it runs on.
    void OpenOrFail() { ASSERT_TRUE(Open("\\\\.\\COM1/baud=9600/parity=N/stop=1/data=8")); }
};

// For a text of this many characters, opened is 1 when the open must succeed and 0 when it must be
// refused.
struct LengthCase {
    size_t length;
    int opened;
};

// The test library finds this by its name and argument type; without it, a failing case would be
// shown as raw bytes.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.length; }

class SerialSettingsLength : public SerialByteChannelPtyTest, public testing::WithParamInterface<LengthCase> {};

// The length counts the blanks the transport drops afterwards: "X/data=8"
// padded with blanks to the length under test.
TEST_P(SerialSettingsLength, RefusesTextsOutsideTheLimits) {
    // The base text has eight characters, so length 9 adds one blank and length 257 adds 249. The
    // settings themselves stay valid, which leaves the length as the reason for a refusal.
    std::string text = "X/data=8";
    text.resize(GetParam().length, ' ');
    EXPECT_EQ(Open(text), GetParam().opened == 1);
    EXPECT_EQ(WriteWorks(), GetParam().opened == 1);
}

// The cases stand on both sides of each limit: 10 and 256 open, 9 and 257 do not.
INSTANTIATE_TEST_SUITE_P(Lengths, SerialSettingsLength,
                         testing::Values(LengthCase{9, 0}, LengthCase{10, 1}, LengthCase{256, 1}, LengthCase{257, 0}));

TEST_F(SerialByteChannelPtyTest, BlanksAndTabsAreIgnored) {
    // The scripted port shows what reaches the backend as text; the pseudo-terminal below then
    // shows that the same text takes effect on a real line.
    testing_support::ScriptedSerialBackend port;
    SerialByteChannel scripted{port};
    // No device path is given here, so the device is the part before the first slash. The
    // fixture's Open passes a path, which takes the place of that X.
    ASSERT_EQ(scripted.Open(" X / baud = 19200\t/ parity=N /\tdata=8 "), platform::IoStatus::Completed);
    EXPECT_EQ(port.OpenedDevice(), "X");
    EXPECT_EQ(port.AppliedSettings(), "baud=19200 parity=N data=8");
    scripted.Close();
    ASSERT_TRUE(Open(" X / baud = 19200\t/ parity=N /\tdata=8 "));
    EXPECT_EQ(pty.SlaveSpeed(), 19200u);
}

TEST_F(SerialByteChannelPtyTest, RefusesBadLineSettings) {
    // The text opened below differs in its parity alone, so the refusal here comes from the Q.
    EXPECT_FALSE(Open("X/baud=9600/parity=Q"));
    EXPECT_FALSE(WriteWorks());
    // The port was released: it opens again.
    EXPECT_TRUE(Open("X/baud=9600/parity=N"));
}

TEST_F(SerialByteChannelPtyTest, SecondOpenIsRefusedAndFirstStaysUsable) {
    OpenOrFail();
    // The refused open must leave the first connection's port and settings in place, which the
    // exchange in both directions then proves.
    EXPECT_FALSE(Open("X/baud=9600/parity=N"));
    const uint8_t ping[] = {0x02, 0x03};
    EXPECT_EQ(channel.Write(ping, 2).count, 2);
    EXPECT_EQ(pty.Receive(), std::vector<uint8_t>({0x02, 0x03}));
    pty.Send({0x02, 0x41, 0x03});
    uint8_t reply[16];
    EXPECT_EQ(GatherReply(reply, 16).count, 3);
}

TEST_F(SerialByteChannelPtyTest, SecondTransportOnTheSamePortIsRefused) {
    OpenOrFail();
    SerialByteChannel other{platform::SystemSerialBackend()};
    // A Linux terminal normally lets several opens through, so this failure shows that the first
    // channel holds the port for itself.
    EXPECT_EQ(other.Open("X/baud=9600/parity=N", pty.SlavePath().c_str()), platform::IoStatus::Failed);
    const uint8_t ping[] = {0x02};
    EXPECT_EQ(other.Write(ping, 1).status, platform::IoStatus::Failed);
}

TEST_F(SerialByteChannelPtyTest, OpenDropsWhatWasWaiting) {
    pty.Send({0x55, 0x55});
    OpenOrFail();
    pty.Send({0x02, 0x41, 0x03});
    uint8_t reply[16];
    // Had the two early bytes been kept, the count would be 5 and the first byte 0x55.
    EXPECT_EQ(GatherReply(reply, 16).count, 3);
    EXPECT_EQ(reply[0], 0x02);
}

TEST_F(SerialByteChannelPtyTest, LoneFirstByteAnswersAtOnce) {
    OpenOrFail();
    // The later bytes would join the reply if a second read were made.
    pty.SendSteps({{0, {0x06}}, {120, {0x55, 0x55}}});
    uint8_t reply[16] = {};
    EXPECT_EQ(GatherReply(reply, 16).count, 1);
    EXPECT_EQ(reply[0], 0x06);
    // The pair sent later was not consumed by the gather, so a separate read finds it and stores
    // it from the start of the buffer.
    EXPECT_EQ(channel.Read(reply, 16, platform::DEFAULT_READ_TIMEOUTS, nullptr).count, 2);
    EXPECT_EQ(reply[0], 0x55);
}

// Each step holds a wait, counted from the step before it, and the bytes sent after it.
struct PiecesCase {
    const char* name;
    std::vector<serial_test::SendStep> steps;
    std::vector<uint8_t> reply;
};

void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

class SerialReplyPieces : public SerialByteChannelPtyTest, public testing::WithParamInterface<PiecesCase> {};

TEST_P(SerialReplyPieces, GathersPiecesWithinTheTotalTimeout) {
    OpenOrFail();
    pty.SendSteps(GetParam().steps);
    uint8_t reply[64] = {};
    const int count = GatherReply(reply, 64).count;
    // A negative count would make the range built below invalid, so the test stops here.
    ASSERT_GE(count, 0);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + count), GetParam().reply);
}

// Each gap is judged by itself: waits of 120, 150 and 150 add up to 420 and still give one reply,
// while a single 320 ends it after two bytes. A lone 0x03 at the start keeps the gather going,
// unlike a lone 0x06, and 0x06 after other bytes is ordinary data.
INSTANTIATE_TEST_SUITE_P(
    Replies, SerialReplyPieces,
    testing::Values(
        PiecesCase{"LoneByteAfterOthersIsGathered", {{0, {0x02, 0x01}}, {120, {0x06}}}, {0x02, 0x01, 0x06}},
        PiecesCase{"LoneEndByteFirstIsGathered", {{0, {0x03}}, {120, {0x41}}}, {0x03, 0x41}},
        PiecesCase{"PiecesWithGaps",
                   {{0, {0x02, 0x05}}, {120, {0x00, 0x06}}, {150, {0x41, 0x42}}, {150, {0x43, 0x03}}},
                   {0x02, 0x05, 0x00, 0x06, 0x41, 0x42, 0x43, 0x03}},
        PiecesCase{"GapLongerThanTotalTimeoutEndsReply", {{0, {0x02, 0x05}}, {320, {0x06, 0x03}}}, {0x02, 0x05}}),
    [](const testing::TestParamInfo<PiecesCase>& param_info) { return param_info.param.name; });

TEST_F(SerialByteChannelPtyTest, SilenceGivesZero) {
    OpenOrFail();
    uint8_t reply[16];
    // Silence is an empty reply with count zero, kept apart from the failed status that a hang-up
    // gives.
    EXPECT_EQ(GatherReply(reply, 16).count, 0);
}

TEST_F(SerialByteChannelPtyTest, HangUpGivesFailure) {
    OpenOrFail();
    // Closing the master side hangs up the slave that the channel holds, so reading and writing
    // must both fail from here on.
    pty.CloseMaster();
    uint8_t reply[16];
    EXPECT_EQ(GatherReply(reply, 16).status, platform::IoStatus::Failed);
    const uint8_t ping[] = {0x02};
    EXPECT_EQ(channel.Write(ping, 1).status, platform::IoStatus::Failed);
}

struct OverflowCase {
    const char* name;
    std::vector<serial_test::SendStep> steps;
    int capacity;
    std::vector<uint8_t> reply;
};

void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }

class SerialReplyOverflow : public SerialByteChannelPtyTest, public testing::WithParamInterface<OverflowCase> {};

// A reply that does not fit is cut at the capacity; nothing is written past
// it.
TEST_P(SerialReplyOverflow, StopsAtTheCapacity) {
    // None of the cases sends this value, so a stray write shows. The largest case sends 600
    // bytes, so even a gather that ignored the capacity would stay inside the buffer and be
    // reported.
    constexpr uint8_t GUARD = 0xA5;
    constexpr int GUARD_SIZE = 600;
    OpenOrFail();
    pty.SendSteps(GetParam().steps);
    std::vector<uint8_t> buffer(static_cast<size_t>(GetParam().capacity + GUARD_SIZE), GUARD);
    const int count = GatherReply(buffer.data(), GetParam().capacity).count;
    ASSERT_GE(count, 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + count), GetParam().reply);
    // The check starts at the capacity and not at the count, as the space between them belongs to
    // the gather.
    for (size_t i = static_cast<size_t>(GetParam().capacity); i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], GUARD) << "written at " << i;
    }
}

std::vector<uint8_t> Bytes(size_t count, uint8_t value) { return std::vector<uint8_t>(count, value); }

std::vector<uint8_t> Join(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The cut can fall inside a piece: 8 and 8 bytes into 10 keep two of the second piece, and 300 and
// 300 into 512 keep 212. With 6 and 4 into 10 the reply fits exactly and nothing is lost.
INSTANTIATE_TEST_SUITE_P(
    Replies, SerialReplyOverflow,
    testing::Values(
        OverflowCase{
            "SecondPieceOverflows", {{0, Bytes(8, 1)}, {120, Bytes(8, 2)}}, 10, {1, 1, 1, 1, 1, 1, 1, 1, 2, 2}},
        OverflowCase{"ExactFitIsKept", {{0, Bytes(6, 1)}, {120, Bytes(4, 2)}}, 10, {1, 1, 1, 1, 1, 1, 2, 2, 2, 2}},
        OverflowCase{"FirstPieceOverflows", {{0, Bytes(20, 3)}}, 10, Bytes(10, 3)},
        OverflowCase{
            "LongBurstOverflows", {{0, Bytes(300, 4)}, {120, Bytes(300, 5)}}, 512, Join(Bytes(300, 4), Bytes(212, 5))}),
    [](const testing::TestParamInfo<OverflowCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace tavro
