// Which bytes on a serial line are a command's reply: one exchange of the
// serial link over a scripted port, for bytes that arrive in given reads
// before and after the command is written, outside or during a capture.

#include "transport/serial_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <ostream>
#include <thread>
#include <vector>

#include "protocol/commands.h"
#include "scripted_serial_backend.h"

namespace tavro {
namespace {

using Bytes = std::vector<uint8_t>;
using Reads = std::vector<Bytes>;

// A read that brings nothing: the line stayed quiet for the read's time.
const Bytes QUIET;

constexpr int BAUD_RATE = 115200;
const Bytes CLEAR_FRAME = {0x02, 0x03, 0x00, 0x7A, 0x46, 0x19, 0x25, 0xD9, 0x03};

const Bytes ACK = {0x02, 0x01, 0x00, 0x06, 0x06, 0x06, 0x03};
const Bytes REFUSAL = {0x02, 0x02, 0x00, 0x15, 0xE1, 0xF4, 0xF6, 0x03};
const Bytes PEN_POINT = {0x90, 0x21, 0x03, 0x44, 0x02};
const Bytes PEN_UP = {0x80, 0x21, 0x03, 0x44, 0x02};
// Pen reports whose coordinate bytes hold a start byte and a length that
// would make a frame of 9 and of 22 bytes; in the first, an acknowledgement
// stands where that frame's status byte would.
const Bytes PEN_SHORT_FRAME_START = {0x90, 0x02, 0x03, 0x00, 0x06};
const Bytes PEN_LONG_FRAME_START = {0x90, 0x02, 0x10, 0x00, 0x40};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// bytes cut into reads of the given sizes; the last read takes the rest.
Reads InReads(const Bytes& bytes, std::initializer_list<size_t> sizes) {
    Reads reads;
    size_t at = 0;
    for (const size_t size : sizes) {
        reads.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
        at += size;
    }
    reads.emplace_back(bytes.begin() + static_cast<long>(at), bytes.end());
    return reads;
}

const Bytes VERSION_REPLY = testing_support::AckReply({'T', 'A', 'V', 'R', 'O'});
// Its first bytes, fewer than the first read asks for, and the others.
const Bytes VERSION_REPLY_START(VERSION_REPLY.begin(), VERSION_REPLY.begin() + 6);
const Bytes VERSION_REPLY_REST(VERSION_REPLY.begin() + 6, VERSION_REPLY.end());
// A pen-up whose free bytes and a point's first bytes form the well-formed
// frame 02 01 00 90 90 90 03.
const Bytes PEN_DATA_HOLDING_A_FRAME = {0x80, 0x02, 0x01, 0x00, 0x90, 0x90, 0x90, 0x03, 0x44, 0x02};
// A copy of a reply that nobody waits for, whose text and check bytes hold
// runs that would pass for pen reports: 80 11 22 33 44 and 80 11 ...
const Bytes STRAY_REPLY = testing_support::AckReply({0x80, 0x11, 0x22, 0x33, 0x44, 0x80, 0x11});
// The longest reply a reply buffer holds: 505 bytes of version text.
const Bytes LONGEST_REPLY = testing_support::AckReply(Bytes(505, 'v'));
constexpr int NEVER = -1;

struct ReplyCase {
    const char* name;
    bool during_capture;
    // On the line before the command is written (one read), and the reads
    // that follow the write.
    Bytes before_write;
    Reads after_write;
    // How long each read after the write takes to return.
    std::chrono::milliseconds read_time;
    Bytes reply;
    Bytes pen_data;
    // What the capture's next reads find on the line.
    Bytes left_on_line;
    // The exchange is cancelled (a close) as this read after the write
    // begins; NEVER when it is not.
    int cancel_at_read = NEVER;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class PenDataRecord final : public PenDataSink {
public:
    void Keep(const uint8_t* data, int length) override { bytes.insert(bytes.end(), data, data + length); }
    Bytes bytes;
};

// The link on a scripted port.
class SerialReplyTest : public testing::TestWithParam<ReplyCase> {
protected:
    testing_support::ScriptedSerialBackend port;
    SerialLink link{port};
    platform::WakeSignal never_set;
    platform::WakeSignal cancel;
    std::atomic<bool> written{false};
    int reads_after_write = 0;
    PenDataRecord pen_data;
    // How many bytes of pen data had gone on as each read after the write
    // began.
    std::vector<size_t> pen_data_at_read;

    void SetUp() override {
        ASSERT_EQ(link.Open("COM1/baud=115200/parity=N/stop=1/data=8", nullptr, LineTiming(BAUD_RATE, 8, 'N', 1)),
                  platform::IoStatus::Completed);
    }
    void TearDown() override { link.Close(); }

    void ScriptTheLine(const ReplyCase& c) {
        if (!c.before_write.empty()) {
            port.QueueRead(c.before_write);
        }
        port.SetResponder([&c, this](testing_support::ScriptedSerialBackend& pad, const Bytes&) {
            for (const Bytes& read : c.after_write) {
                if (read.empty()) {
                    pad.QueueQuietRead();
                } else {
                    pad.QueueRead(read);
                }
            }
            written = true;
        });
        port.SetReadObserver([&c, this] {
            if (written) {
                pen_data_at_read.push_back(pen_data.bytes.size());
                if (reads_after_write++ == c.cancel_at_read) {
                    cancel.Set();
                }
                std::this_thread::sleep_for(c.read_time);
            }
        });
    }

    Bytes LeftOnLine() {
        port.SetReadObserver(nullptr);
        Bytes left;
        uint8_t chunk[REPLY_BUFFER_SIZE];
        for (;;) {
            const platform::IoResult read = link.ReadPenData(chunk, REPLY_BUFFER_SIZE, 1, never_set, false);
            if (read.count <= 0) {
                return left;
            }
            left.insert(left.end(), chunk, chunk + read.count);
        }
    }
};

TEST_P(SerialReplyTest, TakesTheReplyAndRoutesTheRest) {
    const ReplyCase& c = GetParam();
    ScriptTheLine(c);
    uint8_t reply[REPLY_BUFFER_SIZE];
    const int count = link.Exchange(CLEAR_FRAME.data(), static_cast<int>(CLEAR_FRAME.size()), reply, REPLY_BUFFER_SIZE,
                                    c.during_capture ? ExchangeKind::DuringCapture : ExchangeKind::Command, pen_data,
                                    cancel)
                          .count;
    EXPECT_EQ(port.Writes(), std::vector<Bytes>{CLEAR_FRAME});
    EXPECT_EQ(Bytes(reply, reply + count), c.reply);
    EXPECT_EQ(pen_data.bytes, c.pen_data);
    EXPECT_EQ(LeftOnLine(), c.left_on_line);
}

// A report whose free bytes hold a start byte and a length that would make
// a frame of 22 bytes goes on as soon as it came, not once that frame is
// disproven or the reply given up: a frame begins only where a report could.
TEST_F(SerialReplyTest, ReportHoldingAFrameStartIsNotHeldBack) {
    const ReplyCase c{"", true, {}, {PEN_LONG_FRAME_START}, std::chrono::milliseconds(0), {}, {}, {}};
    ScriptTheLine(c);
    uint8_t reply[REPLY_BUFFER_SIZE];
    const int count = link.Exchange(CLEAR_FRAME.data(), static_cast<int>(CLEAR_FRAME.size()), reply, REPLY_BUFFER_SIZE,
                                    ExchangeKind::DuringCapture, pen_data, cancel)
                          .count;
    EXPECT_EQ(count, 0);
    ASSERT_FALSE(pen_data_at_read.empty());
    EXPECT_EQ(pen_data_at_read.back(), PEN_LONG_FRAME_START.size()) << "the report went on before the last read";
    EXPECT_EQ(pen_data.bytes, PEN_LONG_FRAME_START);
}

constexpr bool CAPTURE = true;
constexpr bool NO_CAPTURE = false;
constexpr std::chrono::milliseconds AT_ONCE{0};
// Longer than the pad's time to answer and the reply's wire time together.
constexpr std::chrono::milliseconds PAST_THE_DEADLINE{700};
// Two reads of this take longer than the pad's time to answer, one does not.
constexpr std::chrono::milliseconds PAST_THE_WINDOW{260};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, SerialReplyTest,
    testing::Values(
        ReplyCase{"LoneReply", NO_CAPTURE, {}, {ACK}, AT_ONCE, ACK, {}, {}},
        ReplyCase{"ReplyInSeveralReads", NO_CAPTURE, {}, InReads(VERSION_REPLY, {3, 2, 6}), AT_ONCE, VERSION_REPLY,
                  {}, {}},
        ReplyCase{"ReplyInSeveralReadsDuringCapture", CAPTURE, {}, InReads(VERSION_REPLY, {1, 3, 2}), AT_ONCE,
                  VERSION_REPLY, {}, {}},
        ReplyCase{"PenDataBeforeReply", CAPTURE, {}, {PEN_POINT, Join({PEN_UP, ACK})}, AT_ONCE, ACK,
                  Join({PEN_POINT, PEN_UP}), {}},
        ReplyCase{"PenDataWithShortFrameStartBeforeReply", CAPTURE, {}, {PEN_SHORT_FRAME_START, ACK}, AT_ONCE, ACK,
                  PEN_SHORT_FRAME_START, {}},
        ReplyCase{"PenDataWithLongFrameStartAroundReply", CAPTURE, {}, {PEN_LONG_FRAME_START, Join({ACK, PEN_POINT})},
                  AT_ONCE, ACK, PEN_LONG_FRAME_START, PEN_POINT},
        ReplyCase{"FrameStartInPenDataThenQuietThenReply", CAPTURE, {}, {PEN_SHORT_FRAME_START, QUIET, ACK}, AT_ONCE,
                  ACK, PEN_SHORT_FRAME_START, {}},
        ReplyCase{"FrameStartInPenDataThenNoReply", CAPTURE, {}, {PEN_SHORT_FRAME_START}, AT_ONCE, {},
                  PEN_SHORT_FRAME_START, {}},
        ReplyCase{"StaleFrameIsNotTheReply", NO_CAPTURE, REFUSAL, {ACK}, AT_ONCE, ACK, {}, {}},
        ReplyCase{"StaleFrameWithoutReply", NO_CAPTURE, ACK, {}, AT_ONCE, {}, {}, {}},
        ReplyCase{"StaleFrameAmongPenData", CAPTURE, Join({PEN_POINT, REFUSAL, PEN_UP}), {ACK}, AT_ONCE, ACK,
                  Join({PEN_POINT, PEN_UP}), {}},
        ReplyCase{"StaleFrameWithoutReplyDuringCapture", CAPTURE, ACK, {}, AT_ONCE, {}, {}, {}},
        ReplyCase{"StaleFrameEndingAfterTheWrite", NO_CAPTURE, Bytes(REFUSAL.begin(), REFUSAL.begin() + 4),
                  {Bytes(REFUSAL.begin() + 4, REFUSAL.end()), ACK}, AT_ONCE, ACK, {}, {}},
        ReplyCase{"ReplyFollowedByPenData", CAPTURE, {}, {Join({ACK, PEN_POINT, PEN_UP})}, AT_ONCE, ACK, {},
                  Join({PEN_POINT, PEN_UP})},
        ReplyCase{"ReplyFollowedByOtherBytes", NO_CAPTURE, {}, {Join({ACK, {0x55, 0x55}})}, AT_ONCE, ACK, {},
                  {0x55, 0x55}},
        ReplyCase{"ReplyCutShortByTheDeadline", NO_CAPTURE, {}, {VERSION_REPLY_START}, PAST_THE_DEADLINE, {}, {}, {}},
        ReplyCase{"ReplyCutShortByTheDeadlineDuringCapture", CAPTURE, {}, {VERSION_REPLY_START}, PAST_THE_DEADLINE,
                  {}, {}, {}},
        ReplyCase{"LateReplyDuringCaptureIsDroppedWhole", CAPTURE, {},
                  {VERSION_REPLY_START, Join({VERSION_REPLY_REST, PEN_POINT})}, PAST_THE_DEADLINE, {}, {}, PEN_POINT},
        ReplyCase{"ReplyBegunAfterTheWindowDuringCapture", CAPTURE, {}, {PEN_LONG_FRAME_START, ACK}, PAST_THE_WINDOW, {},
                  PEN_LONG_FRAME_START, {}},
        ReplyCase{"FrameInsideValidPenDataIsNoReply", CAPTURE, {}, {Join({PEN_DATA_HOLDING_A_FRAME, ACK})}, AT_ONCE,
                  ACK, PEN_DATA_HOLDING_A_FRAME, {}},
        ReplyCase{"StrayReplyAfterTheReplyIsNoPenData", CAPTURE, {}, {ACK, Join({PEN_POINT, STRAY_REPLY, PEN_UP})},
                  AT_ONCE, ACK, {}, Join({PEN_POINT, PEN_UP})},
        ReplyCase{"GarbageOutsideCaptureIsTheReply", NO_CAPTURE, {}, {{0x55, 0xAA, 0x55}}, AT_ONCE, {0x55, 0xAA, 0x55},
                  {}, {}},
        ReplyCase{"GarbageBeforeTheReplyOutsideCapture", NO_CAPTURE, {}, {{0x55, 0xAA}, ACK}, AT_ONCE, ACK, {}, {}},
        ReplyCase{"GarbageDuringCaptureIsPenData", CAPTURE, {}, {{0x55, 0xAA, 0x55}}, AT_ONCE, {}, {0x55, 0xAA, 0x55},
                  {}},
        ReplyCase{"LongestReply", NO_CAPTURE, {}, InReads(LONGEST_REPLY, {300}), AT_ONCE, LONGEST_REPLY, {}, {}},
        ReplyCase{"LongestReplyAfterPenData", CAPTURE, {}, {PEN_POINT, LONGEST_REPLY}, AT_ONCE, LONGEST_REPLY,
                  PEN_POINT, {}},
        ReplyCase{"LoneAcknowledgement", NO_CAPTURE, {}, {{0x06}}, AT_ONCE, {0x06}, {}, {}},
        ReplyCase{"LoneAcknowledgementDuringCaptureIsPenData", CAPTURE, {}, {{0x06}}, AT_ONCE, {}, {0x06}, {}},
        ReplyCase{"ReplyCutShortByAClose", NO_CAPTURE, {}, {VERSION_REPLY_START, QUIET}, AT_ONCE, {}, {}, {}, 1},
        ReplyCase{"ReplyCutShortByACloseDuringCapture", CAPTURE, {}, {VERSION_REPLY_START, QUIET}, AT_ONCE, {}, {}, {},
                  1},
        ReplyCase{"GarbageCutShortByAClose", NO_CAPTURE, {}, {{0x55, 0xAA}, QUIET}, AT_ONCE, {}, {}, {}, 1}),
    [](const testing::TestParamInfo<ReplyCase>& param_info) { return param_info.param.name; });
// clang-format on

}  // namespace
}  // namespace tavro
