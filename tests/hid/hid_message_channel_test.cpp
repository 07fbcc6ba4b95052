// The HID message channel over simulated devices: chunking, message assembly,
// device choice and handle ownership.

#include "transport/hid_message_channel.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <vector>

#include "protocol/commands.h"
#include "simulated_hid_device.h"

namespace {

using Bytes = std::vector<uint8_t>;
using padsim::SimulatedHidBackend;

constexpr uint16_t PAD_VENDOR_ID = 0x1A2B;
constexpr uint16_t PAD_PRODUCT_ID = 0x3C4D;
// Short enough to keep the tests fast, long enough for a paced report.
constexpr int READ_TIMEOUT_MS = 40;
// Marks bytes that a read must leave alone. The counting messages read beside it run up to 200 at
// most, below 0xEE = 238, so no message byte can pass for a guard.
constexpr uint8_t GUARD = 0xEE;

// Message bytes 1, 2, 3, ... so that no byte reads as padding.
Bytes Counting(size_t length, uint8_t first = 1) {
    // Starting at 1, up to 255 bytes stay clear of 0; a longer message would wrap round and
    // contain it.
    Bytes bytes(length);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Byte 0 is the report id, byte 1 the chunk header: the low seven bits count the data bytes and
// 0x80 says that the message goes on. The fill covers all the data bytes, also those beyond the
// count, so that bytes copied by mistake show up.
Bytes Report(uint8_t header, uint8_t fill) {
    Bytes report(padsim::SIMULATED_REPORT_LENGTH, fill);
    report[0] = 0;
    report[1] = header;
    return report;
}

class HidMessageChannelTest : public testing::Test {
protected:
    SimulatedHidBackend backend;
    // Holds on to the backend, so it is declared after it and destroyed before it.
    tavro::HidMessageChannel channel{backend};

    // Also runs after tests that closed the channel themselves, so a second close has to be
    // harmless.
    void TearDown() override { channel.Close(); }

    // A device without the pad model behind it: it sends only what a test queues, and the reports
    // written to it can be read back. Tests that need real replies use AddDevice instead.
    int AddOtherPad() { return backend.AddOtherDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID); }
    bool OpenPad() { return OpenPadWith(PAD_VENDOR_ID, PAD_PRODUCT_ID) == 1; }
    // Gives 1 or 0 rather than a bool, so that the id cases can compare one expected number with
    // both the result and the count of open handles.
    int OpenPadWith(uint32_t vendor_id, uint32_t product_id) {
        return channel.Open(vendor_id, product_id) == platform::IoStatus::Completed ? 1 : 0;
    }

    // The default capacity takes the longest message the channel gathers. The result is cut to the
    // count read, so an empty one means that nothing arrived.
    Bytes ReadMessage(int capacity = tavro::HID_MAX_MESSAGE_REPORTS * tavro::HID_CHUNK_SIZE) {
        Bytes message(static_cast<size_t>(capacity));
        const int count =
            channel.ReadMessage(message.data(), capacity, {READ_TIMEOUT_MS, READ_TIMEOUT_MS}, nullptr).count;
        message.resize(static_cast<size_t>(count));
        return message;
    }
};

struct ChunkCase {
    int frame_length;
    // One expected header for each report, so its size is also the expected number of reports.
    Bytes headers;
};

void PrintTo(const ChunkCase& test_case, std::ostream* out) { *out << test_case.frame_length << "-byte frame"; }

class HidFrameChunking : public HidMessageChannelTest, public testing::WithParamInterface<ChunkCase> {};

TEST_P(HidFrameChunking, SendsZeroPaddedReportsWithChunkHeaders) {
    const ChunkCase& test_case = GetParam();
    const int pad = AddOtherPad();
    ASSERT_TRUE(OpenPad());
    const Bytes frame = Counting(static_cast<size_t>(test_case.frame_length));
    ASSERT_EQ(channel.WriteFrame(frame.data(), test_case.frame_length), platform::IoStatus::Completed);

    const std::vector<Bytes> reports = backend.WrittenReports(pad);
    ASSERT_EQ(reports.size(), test_case.headers.size());
    // Offset in the frame of the next chunk; it moves on by the count in each header.
    size_t sent = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        const Bytes& report = reports[i];
        ASSERT_EQ(report.size(), static_cast<size_t>(padsim::SIMULATED_REPORT_LENGTH));
        EXPECT_EQ(report[0], 0) << "report " << i;
        EXPECT_EQ(report[1], test_case.headers[i]) << "report " << i;
        // Drops the 0x80 flag: 0xBF gives 63.
        const size_t count = test_case.headers[i] & 0x7F;
        EXPECT_EQ(Bytes(report.begin() + 2, report.begin() + 2 + static_cast<long>(count)),
                  Bytes(frame.begin() + static_cast<long>(sent), frame.begin() + static_cast<long>(sent + count)));
        // Everything behind the chunk has to be zero, so a short last chunk must not carry bytes
        // left from the report before it.
        EXPECT_EQ(Bytes(report.begin() + 2 + static_cast<long>(count), report.end()),
                  Bytes(report.size() - 2 - count, 0))
            << "padding of report " << i;
        sent += count;
    }
    // The chunks together make up the whole frame; without this check a lost tail could go
    // unnoticed.
    EXPECT_EQ(sent, frame.size());
}

// Lengths around the 63-byte chunk. 64 bytes go as 63 with the flag (0x80 + 0x3F = 0xBF) and then
// 1. 126 bytes fill two reports exactly, and the second already ends the message: no empty third
// one follows. 127 bytes need 63 + 63 + 1.
INSTANTIATE_TEST_SUITE_P(FrameLengths, HidFrameChunking,
                         testing::Values(ChunkCase{1, {0x01}}, ChunkCase{63, {0x3F}}, ChunkCase{64, {0xBF, 0x01}},
                                         ChunkCase{126, {0xBF, 0x3F}}, ChunkCase{127, {0xBF, 0xBF, 0x01}}));

TEST_F(HidMessageChannelTest, GathersAMessageSpreadOverSeveralReports) {
    const int pad = AddOtherPad();
    ASSERT_TRUE(OpenPad());
    // 200 bytes take four reports: 63 + 63 + 63 + 11.
    const Bytes message = Counting(200);
    backend.QueueInputMessage(pad, message);
    EXPECT_EQ(ReadMessage(), message);
}

TEST_F(HidMessageChannelTest, ReplyOfTheModelComesOverSeveralReports) {
    padsim::PadConfig config;
    // A text of 150 characters alone is longer than two chunks of 63, so the reply needs at least
    // three reports.
    config.version_text = std::string(150, 'V');
    backend.AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID, config);
    const Bytes frame = padsim::MakeFrame({0x78, 0x46, padsim::COMMAND_VERSION});
    // A second model with the same configuration gets the same frame directly, without the
    // channel. Its reply is what the channel has to deliver; at(0) throws if there is none.
    padsim::PadModel reference(config);
    reference.ReceiveFromHost(frame.data(), frame.size());
    const Bytes expected = reference.TakeReplies().at(0);
    ASSERT_GT(expected.size(), 2u * tavro::HID_CHUNK_SIZE);

    Bytes reply(tavro::REPLY_BUFFER_SIZE);
    ASSERT_TRUE(OpenPad());
    ASSERT_EQ(channel.WriteFrame(frame.data(), static_cast<int>(frame.size())), platform::IoStatus::Completed);
    const int count =
        channel.ReadMessage(reply.data(), static_cast<int>(reply.size()), {READ_TIMEOUT_MS, READ_TIMEOUT_MS}, nullptr)
            .count;
    reply.resize(static_cast<size_t>(count));
    EXPECT_EQ(reply, expected);
}

TEST_F(HidMessageChannelTest, ReportWithoutCountAddsNothingAndTheMessageGoesOn) {
    const int pad = AddOtherPad();
    ASSERT_TRUE(OpenPad());
    // 0x80 is a count of 0 with the flag that more follows: the fill 0xAA must not appear, and the
    // read has to go on to the next report.
    backend.QueueInputReport(pad, Report(0x80, 0xAA));
    const Bytes message = Counting(10);
    backend.QueueInputMessage(pad, message);
    EXPECT_EQ(ReadMessage(), message);
}

TEST_F(HidMessageChannelTest, ReportWithHeaderZeroEndsTheMessage) {
    const int pad = AddOtherPad();
    ASSERT_TRUE(OpenPad());
    // 63 bytes that announce more, then a header with neither count nor flag, which ends the
    // message at 63 bytes. The third report is a message of its own, left for the second read.
    backend.QueueInputReport(pad, Report(0xBF, 0x11));
    backend.QueueInputReport(pad, Report(0x00, 0x22));
    backend.QueueInputReport(pad, Report(0x05, 0x33));
    EXPECT_EQ(ReadMessage(), Bytes(63, 0x11));
    EXPECT_EQ(ReadMessage(), Bytes(5, 0x33));
}

TEST_F(HidMessageChannelTest, TimedOutReportEndsTheMessageWithWhatWasGathered) {
    const int pad = AddOtherPad();
    ASSERT_TRUE(OpenPad());
    // The delay is 400 ms against a read timeout of 40 ms. The 100 bytes need two reports, 63 +
    // 37, and the second is not there in time, so the read returns the first 63 bytes rather than
    // an error or nothing.
    backend.SetReportDelay(pad, std::chrono::milliseconds(10 * READ_TIMEOUT_MS));
    const Bytes message = Counting(100);
    backend.QueueInputMessage(pad, message);
    EXPECT_EQ(ReadMessage(), Bytes(message.begin(), message.begin() + 63));
}

TEST_F(HidMessageChannelTest, CountAboveSixtyThreeCopiesOneReportsBytes) {
    const int pad = AddOtherPad();
    ASSERT_TRUE(OpenPad());
    // 0x7F claims 127 bytes without a continuation, 0xFF the same with one. A report carries 63 at
    // most, so the count has to be limited to that in both cases.
    backend.QueueInputReport(pad, Report(0x7F, 0x11));
    backend.QueueInputReport(pad, Report(0xFF, 0x22));
    backend.QueueInputMessage(pad, Counting(5));
    // Room for two chunks although the read is told of one: a copy that believed the claimed count
    // would overwrite the guard right behind the first 63 bytes.
    uint8_t destination[2 * tavro::HID_CHUNK_SIZE];
    std::fill(std::begin(destination), std::end(destination), GUARD);
    EXPECT_EQ(
        channel.ReadMessage(destination, tavro::HID_CHUNK_SIZE, {READ_TIMEOUT_MS, READ_TIMEOUT_MS}, nullptr).count,
        tavro::HID_CHUNK_SIZE);
    EXPECT_EQ(destination[tavro::HID_CHUNK_SIZE], GUARD);
    // The second message goes on after its overlong first count: 63 bytes of 0x22 and then the 5
    // counted ones, 68 in all.
    Bytes expected(63, 0x22);
    const Bytes tail = Counting(5);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(ReadMessage(), expected);
}

// The message is longer than the capacity in every case, since the test expects the count to equal
// the capacity.
struct CapacityCase {
    int message_length;
    int capacity;
};

void PrintTo(const CapacityCase& test_case, std::ostream* out) {
    *out << test_case.message_length << " bytes into " << test_case.capacity;
}

class HidMessageCapacity : public HidMessageChannelTest, public testing::WithParamInterface<CapacityCase> {};

TEST_P(HidMessageCapacity, StoresNothingPastTheCapacityAndDropsTheRest) {
    const CapacityCase& test_case = GetParam();
    const int pad = AddOtherPad();
    ASSERT_TRUE(OpenPad());
    const Bytes message = Counting(static_cast<size_t>(test_case.message_length));
    backend.QueueInputMessage(pad, message);
    // The 64 guard bytes have room for a whole 63-byte chunk, so one chunk written too far lands
    // in memory the test owns and is seen.
    Bytes destination(static_cast<size_t>(test_case.capacity) + 64, GUARD);
    EXPECT_EQ(
        channel.ReadMessage(destination.data(), test_case.capacity, {READ_TIMEOUT_MS, READ_TIMEOUT_MS}, nullptr).count,
        test_case.capacity);
    EXPECT_EQ(Bytes(destination.begin(), destination.begin() + test_case.capacity),
              Bytes(message.begin(), message.begin() + test_case.capacity));
    EXPECT_EQ(Bytes(destination.begin() + test_case.capacity, destination.end()), Bytes(64, GUARD));
    // The dropped rest is not read as the next message.
    EXPECT_EQ(ReadMessage(), Bytes());
}

// The capacity ends at different places: 7 bytes into the second report (100 into 70), exactly at
// the end of the first with one byte still to come (64 into 63), inside the first with three more
// reports to drop (200 into 1), and after two full reports with 4 bytes left over (130 into 126).
INSTANTIATE_TEST_SUITE_P(Capacities, HidMessageCapacity,
                         testing::Values(CapacityCase{100, 70}, CapacityCase{64, 63}, CapacityCase{200, 1},
                                         CapacityCase{130, 126}));

TEST_F(HidMessageChannelTest, RepeatedOpensKeepExactlyOneHandleOpen) {
    backend.AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID);
    const Bytes frame = padsim::MakeFrame({0x78, 0x46, padsim::COMMAND_VERSION});
    for (int round = 0; round < 3; ++round) {
        // There is no close between the rounds, so each open has to give up the handle of the
        // round before. The reply below shows that the new handle works.
        ASSERT_TRUE(OpenPad());
        uint8_t reply[256];
        ASSERT_EQ(channel.WriteFrame(frame.data(), static_cast<int>(frame.size())), platform::IoStatus::Completed);
        EXPECT_GT(channel
                      .ReadMessage(reply, static_cast<int>(sizeof reply), {READ_TIMEOUT_MS, READ_TIMEOUT_MS}, nullptr)
                      .count,
                  0);
        EXPECT_EQ(backend.OpenHandleCount(), 1) << "round " << round;
    }
    channel.Close();
    EXPECT_EQ(backend.OpenHandleCount(), 0);
}

TEST_F(HidMessageChannelTest, AbsentPadOpensNothingAndHoldsNoHandle) {
    // Each device shares only one of the two ids with the pad; a match on either id alone would
    // open one of them.
    backend.AddOtherDevice(PAD_VENDOR_ID, 0x0001);
    backend.AddOtherDevice(0x0001, PAD_PRODUCT_ID);
    EXPECT_EQ(channel.Open(PAD_VENDOR_ID, PAD_PRODUCT_ID), platform::IoStatus::Failed);
    EXPECT_EQ(backend.OpenHandleCount(), 0);
}

TEST_F(HidMessageChannelTest, FailedOpenClosesTheEarlierHandle) {
    const int pad = AddOtherPad();
    ASSERT_TRUE(OpenPad());
    ASSERT_EQ(backend.OpenHandleCount(), 1);
    // With the pad gone the second open finds no device, and must not leave the handle of the
    // first one behind.
    backend.RemoveDevice(pad);
    EXPECT_FALSE(OpenPad());
    EXPECT_EQ(backend.OpenHandleCount(), 0);
}

TEST_F(HidMessageChannelTest, RemovedPadFailsTheReadAndTheWrite) {
    const int pad = AddOtherPad();
    ASSERT_TRUE(OpenPad());
    backend.RemoveDevice(pad);
    uint8_t report[tavro::HID_REPORT_DATA_SIZE];
    // A pad that is gone has to be told apart from one that is merely quiet: the status is Failed,
    // not a timeout.
    EXPECT_EQ(channel.ReadReport(report, READ_TIMEOUT_MS, nullptr).status, platform::IoStatus::Failed);
    const Bytes frame = Counting(10);
    EXPECT_EQ(channel.WriteFrame(frame.data(), static_cast<int>(frame.size())), platform::IoStatus::Failed);
}

TEST_F(HidMessageChannelTest, FirstOfTwoPadsWithTheSameIdsIsUsed) {
    // Comes before both pads, so the channel has to pass over a device with other ids and not
    // simply take the first.
    backend.AddOtherDevice(0x0001, 0x0002);
    const int first = AddOtherPad();
    const int second = AddOtherPad();
    // A different byte in each pad shows which one the channel reads from; the written reports
    // below show the same for the other direction.
    backend.QueueInputMessage(first, {0x01});
    backend.QueueInputMessage(second, {0x02});
    ASSERT_TRUE(OpenPad());
    EXPECT_EQ(backend.OpenHandleCount(), 1);
    EXPECT_EQ(ReadMessage(), Bytes{0x01});
    const Bytes frame = Counting(3);
    ASSERT_EQ(channel.WriteFrame(frame.data(), static_cast<int>(frame.size())), platform::IoStatus::Completed);
    EXPECT_EQ(backend.WrittenReports(first).size(), 1u);
    EXPECT_TRUE(backend.WrittenReports(second).empty());
}

struct IdCase {
    uint32_t vendor_id;
    uint32_t product_id;
    // 1 or 0: both the result of the open and the number of handles open after it.
    int opened;
};

void PrintTo(const IdCase& test_case, std::ostream* out) {
    *out << std::hex << test_case.vendor_id << ":" << test_case.product_id;
}

class HidIdMatch : public HidMessageChannelTest, public testing::WithParamInterface<IdCase> {};

TEST_P(HidIdMatch, ComparesBothIdsAsSixteenBitValues) {
    AddOtherPad();
    EXPECT_EQ(OpenPadWith(GetParam().vendor_id, GetParam().product_id), GetParam().opened);
    EXPECT_EQ(backend.OpenHandleCount(), GetParam().opened);
}

// 0x10000 + 0x1A2B = 0x11A2B has the pad's id in its low 16 bits, so a comparison that cut the
// configured value down would open the pad. The last case has the right ids in each other's place.
INSTANTIATE_TEST_SUITE_P(Ids, HidIdMatch,
                         testing::Values(IdCase{PAD_VENDOR_ID, PAD_PRODUCT_ID, 1},
                                         IdCase{0x10000u + PAD_VENDOR_ID, PAD_PRODUCT_ID, 0},
                                         IdCase{PAD_VENDOR_ID, 0x10000u + PAD_PRODUCT_ID, 0},
                                         IdCase{PAD_PRODUCT_ID, PAD_VENDOR_ID, 0}));

struct LengthCase {
    int input_length;
    int output_length;
    int opened;
};

void PrintTo(const LengthCase& test_case, std::ostream* out) {
    *out << test_case.input_length << " in, " << test_case.output_length << " out";
}

class HidReportLengths : public HidMessageChannelTest, public testing::WithParamInterface<LengthCase> {};

TEST_P(HidReportLengths, RefusesAPadWhoseReportsOverrunTheBuffers) {
    const int pad = AddOtherPad();
    // Set before the open, which is where the lengths are checked.
    backend.SetReportLengths(pad, GetParam().input_length, GetParam().output_length);
    EXPECT_EQ(OpenPad(), GetParam().opened == 1);
    // A pad refused for its lengths must not keep a handle from the check.
    EXPECT_EQ(backend.OpenHandleCount(), GetParam().opened);
}

// 68 bytes are still taken and 69 are not. The limit holds for each direction by itself: 69 in one
// is refused although the other has 65.
INSTANTIATE_TEST_SUITE_P(Lengths, HidReportLengths,
                         testing::Values(LengthCase{65, 65, 1}, LengthCase{68, 68, 1}, LengthCase{69, 65, 0},
                                         LengthCase{65, 69, 0}, LengthCase{4096, 4096, 0}));

}  // namespace
