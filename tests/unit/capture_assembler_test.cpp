// How pen data read during a capture become callback deliveries.

#include <gtest/gtest.h>

#include <vector>

#include "capture/capture_assembler.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> deliveries;

void TAVRO_CALL Record(const uint8_t* data, int32_t count, int32_t user_value) {
    EXPECT_EQ(user_value, 42);
    EXPECT_LE(count, TAVRO_MAX_CAPTURE_CHUNK);
    deliveries.emplace_back(data, data + count);
}

Bytes Point(uint8_t n) { return {0x90, 0x00, n, n, n}; }
Bytes PenUp() { return {0x80, 0x00, 0x00, 0x00, 0x00}; }
Bytes Invalid() { return {0x8C, 0x00, 0x00, 0x00, 0x00}; }

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t to) { return Bytes(bytes.begin() + from, bytes.begin() + to); }

class CaptureAssemblerTest : public testing::Test {
protected:
    tavro::CaptureAssembler hid_assembler{Record, 42, tavro::PenFraming::Messages};
    tavro::CaptureAssembler serial_assembler{Record, 42, tavro::PenFraming::Stream};

    void SetUp() override { deliveries.clear(); }

    void Hid(const Bytes& message) { hid_assembler.Take(message.data(), static_cast<int>(message.size())); }

    void Serial(const Bytes& bytes) {
        ASSERT_LE(static_cast<int>(bytes.size()), serial_assembler.InputRoom());
        serial_assembler.Take(bytes.data(), static_cast<int>(bytes.size()));
    }
};

TEST_F(CaptureAssemblerTest, FifteenOneReportMessagesMakeOneChunk) {
    Bytes expected;
    for (uint8_t i = 0; i < 15; ++i) {
        EXPECT_TRUE(deliveries.empty()) << "delivered after " << int{i} << " messages";
        Hid(Point(i));
        expected = Join({expected, Point(i)});
    }
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0], expected);
}

TEST_F(CaptureAssemblerTest, PenUpMessageHandsOverAtOnce) {
    for (uint8_t i = 0; i < 4; ++i) {
        Hid(Point(i));
    }
    Hid(PenUp());
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0], Join({Point(0), Point(1), Point(2), Point(3), PenUp()}));
}

TEST_F(CaptureAssemblerTest, PenUpAfterTheFirstReportOfABatchDoesNotHandOver) {
    Hid(Join({Point(1), PenUp()}));
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(CaptureAssemblerTest, PadEventIsPassedOnAndLeavesTheTail) {
    const Bytes stream = Join({Point(1), Point(2), Point(3)});
    Hid(Slice(stream, 0, 7));
    Hid({0x7A, 0x33, 0x00, 0x00});
    Hid({0x55, 0x33, 0x00, 0x00});
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0], (Bytes{0x7A, 0x33}));
    Hid(Slice(stream, 7, 15));
    Hid(PenUp());
    ASSERT_EQ(deliveries.size(), 2U);
    EXPECT_EQ(deliveries[1], Join({stream, PenUp()}));
}

TEST_F(CaptureAssemblerTest, ReportsSplitAcrossMessagesAreJoined) {
    // Messages of 7, 9 and 9 bytes: batches of 5, 10 and 10 bytes.
    const Bytes stream = Join({Point(1), Point(2), Point(3), Point(4), Point(5)});
    Hid(Slice(stream, 0, 7));
    Hid(Slice(stream, 7, 16));
    Hid(Slice(stream, 16, 25));
    EXPECT_TRUE(deliveries.empty());
    Hid(PenUp());
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0], Join({stream, PenUp()}));
}

TEST_F(CaptureAssemblerTest, SevenThenEightBytesLeaveNoTail) {
    const Bytes stream = Join({Point(1), Point(2), Point(3)});
    Hid(Slice(stream, 0, 7));
    Hid(Slice(stream, 7, 15));
    Hid(PenUp());
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0], Join({stream, PenUp()}));
}

TEST_F(CaptureAssemblerTest, MessagesOfOtherSizesAreIgnored) {
    const Bytes stream = Join({Point(1), Point(2), Point(3)});
    Hid(Slice(stream, 0, 7));
    for (const Bytes& ignored : {Bytes(3, 0x90), Bytes{0x90, 0, 0, 0}, Bytes(65, 0x90)}) {
        Hid(ignored);
    }
    Hid(Slice(stream, 7, 15));
    Hid(PenUp());
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0], Join({stream, PenUp()}));
}

TEST_F(CaptureAssemblerTest, NoDeliveryIsEmptyOrInvalid) {
    Hid(Point(1));
    Hid(PenUp());
    ASSERT_EQ(deliveries.size(), 1U);
    Hid(Join({PenUp(), Invalid()}));
    Hid(Join({Point(2), Invalid()}));
    Hid({});
    hid_assembler.Finish();
    EXPECT_EQ(deliveries.size(), 1U) << "an empty chunk or a batch that failed the decoder was handed over";
}

TEST_F(CaptureAssemblerTest, QuietLinkAndEndHandOverWhatTheChunkHolds) {
    Hid(Point(1));
    Hid(Point(2));
    EXPECT_TRUE(deliveries.empty());
    Hid({});
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0], Join({Point(1), Point(2)}));
    Hid(Point(3));
    hid_assembler.Finish();
    ASSERT_EQ(deliveries.size(), 2U);
    EXPECT_EQ(deliveries[1], Point(3));
}

TEST_F(CaptureAssemblerTest, ChunkNeverPassesTwoHundredFiftyBytesAndKeepsOrder) {
    // Ten-report messages: five fill a chunk (250 bytes), the sixth would
    // not fit, so the chunk goes out first.
    Bytes all;
    for (uint8_t m = 0; m < 6; ++m) {
        Bytes message;
        for (uint8_t r = 0; r < 10; ++r) {
            message = Join({message, Point(static_cast<uint8_t>(m * 10 + r))});
        }
        all = Join({all, message});
        Hid(message);
    }
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0], Slice(all, 0, 250));
    Hid(PenUp());
    ASSERT_EQ(deliveries.size(), 2U);
    EXPECT_EQ(deliveries[1], Join({Slice(all, 250, 300), PenUp()}));
}

TEST_F(CaptureAssemblerTest, SerialDeliversTheWholeReportsOfEachRead) {
    const Bytes stream = Join({Point(1), Point(2), Point(3)});
    Serial(Slice(stream, 0, 12));
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0], Slice(stream, 0, 10));
    EXPECT_EQ(serial_assembler.InputRoom(), 73);
    Serial(Slice(stream, 12, 15));
    ASSERT_EQ(deliveries.size(), 2U);
    EXPECT_EQ(deliveries[1], Point(3));
}

TEST_F(CaptureAssemblerTest, SerialInvalidBatchIsDroppedAndTheTailKept) {
    Serial(Join({Invalid(), {0x90, 0x00}}));
    EXPECT_TRUE(deliveries.empty());
    EXPECT_EQ(serial_assembler.InputRoom(), 73);
    Serial({0x01, 0x01, 0x01});
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0], (Bytes{0x90, 0x00, 0x01, 0x01, 0x01}));
}

TEST_F(CaptureAssemblerTest, SerialRecoversFromALostByte) {
    Bytes damaged = Join({Point(1), Point(2), Point(3), Point(4)});
    damaged.erase(damaged.begin() + 6);  // a byte of the second report is lost
    Serial(damaged);
    Serial(Join({Point(5), Point(6)}));
    ASSERT_EQ(deliveries.size(), 2U);
    EXPECT_EQ(deliveries[0], Join({Point(3), Point(4)}));
    EXPECT_EQ(deliveries[1], Join({Point(5), Point(6)}));
}

TEST_F(CaptureAssemblerTest, HidRecoversFromAStrayReply) {
    Hid(Point(1));
    Hid({0x02, 0x01, 0x00, 0x06, 0x06, 0x06, 0x03});  // a command's reply read as pen data
    Hid(Point(2));
    Hid(PenUp());
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0], Join({Point(1), Point(2), PenUp()}));
}

}  // namespace
