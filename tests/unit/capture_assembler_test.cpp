// How pen data read during a capture become callback deliveries.

#include <gtest/gtest.h>

#include <algorithm>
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
    Hid(Join({PenUp(), Invalid()}));
    Hid(Join({Point(2), Invalid()}));
    Hid({});
    hid_assembler.Finish();
    // The reports in front of an invalid one arrive; the invalid ones never.
    EXPECT_EQ(deliveries, (std::vector<Bytes>{Join({Point(1), PenUp()}), PenUp(), Point(2)}));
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
    EXPECT_EQ(deliveries[0], Join({Point(1), Point(3), Point(4)}));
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

TEST_F(CaptureAssemblerTest, ReportWithItsUnusedBitsSetStillArrives) {
    // Only a report's own first byte inside it marks damage; the decoder
    // ignores bit 7 of the other bytes, and so does the realignment.
    const Bytes unused_bits{0x90, 0xFF, 0xFF, 0xFF, 0xFF};
    Serial(Join({unused_bits, Point(1)}));
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0], Join({unused_bits, Point(1)}));
}

// Damage to a stream of numbered reports: at offset at of the stream as
// sent, erase bytes are replaced by insert.
struct Edit {
    size_t at;
    size_t erase;
    Bytes insert;
};

struct DamageCase {
    const char* name;
    std::vector<Edit> edits;
    // Bytes per read; 25 holds five whole reports.
    size_t read_size;
    // Reports the damage destroys: fewer cannot be lost.
    size_t minimum_loss;
};

constexpr size_t SENT_REPORTS = 30;
constexpr size_t REPORT = 5;

std::vector<Edit> EveryThirdReportDamaged() {
    std::vector<Edit> edits;
    for (size_t report = 0; report < SENT_REPORTS; report += 3) {
        edits.push_back({report * REPORT, 1, {0x8C}});
    }
    return edits;
}

const DamageCase DAMAGE_CASES[] = {
    {"a report damaged at the start of a read", {{5 * REPORT, 1, {0x8C}}}, 25, 1},
    {"a report damaged in the middle of a read", {{7 * REPORT, 1, {0x8C}}}, 25, 1},
    {"a report damaged at the end of a read", {{9 * REPORT, 1, {0x8C}}}, 25, 1},
    {"a lost byte inside a report", {{7 * REPORT + 2, 1, {}}}, 25, 1},
    {"a lost first byte", {{7 * REPORT, 1, {}}}, 25, 1},
    {"a lost last byte at the end of a read", {{10 * REPORT - 1, 1, {}}}, 25, 1},
    {"a byte inserted between reports", {{10 * REPORT, 0, {0x33}}}, 25, 0},
    {"a report start inserted inside a report", {{10 * REPORT + 2, 0, {0x90}}}, 25, 1},
    {"a burst of noise between reports", {{15 * REPORT, 0, {0x8C, 0xFF, 0x13, 0x7F, 0xA0, 0x00, 0x42}}}, 25, 0},
    {"a burst of noise over two and a half reports", {{12 * REPORT, 12, Bytes(12, 0x11)}}, 25, 3},
    {"noise of report starts between reports", {{16 * REPORT, 0, {0x90, 0x80, 0x13, 0x90, 0x7F, 0x80}}}, 25, 0},
    {"noise of report starts inside a report", {{18 * REPORT + 1, 3, {0x80, 0x13, 0x90}}}, 25, 1},
    {"every third report damaged", EveryThirdReportDamaged(), 25, 10},
    {"every third report damaged, reports split between reads", EveryThirdReportDamaged(), 23, 10},
};

Bytes Damaged(Bytes stream, const std::vector<Edit>& edits) {
    // From the last edit back, so that each offset is one of the stream as sent.
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        const auto at = stream.begin() + static_cast<std::ptrdiff_t>(edit->at);
        stream.insert(stream.erase(at, at + static_cast<std::ptrdiff_t>(edit->erase)), edit->insert.begin(),
                      edit->insert.end());
    }
    return stream;
}

// Checks that every delivered report was sent, in the order sent, and
// returns how many of the sent reports did not arrive.
size_t ReportsLost(const std::vector<Bytes>& sent, size_t largest_delivery) {
    size_t next = 0;
    size_t arrived = 0;
    for (const Bytes& delivery : deliveries) {
        EXPECT_GT(delivery.size(), 0U);
        EXPECT_LE(delivery.size(), largest_delivery);
        EXPECT_EQ(delivery.size() % REPORT, 0U) << "not whole reports";
        for (size_t at = 0; at + REPORT <= delivery.size(); at += REPORT) {
            const Bytes report = Slice(delivery, at, at + REPORT);
            while (next < sent.size() && sent[next] != report) {
                ++next;
            }
            if (next == sent.size()) {
                ADD_FAILURE() << "delivered a report that was not sent, or out of order";
                return sent.size();
            }
            ++next;
            ++arrived;
        }
    }
    return sent.size() - arrived;
}

TEST_F(CaptureAssemblerTest, DamageCostsOnlyTheDamagedReports) {
    std::vector<Bytes> sent;
    Bytes stream;
    for (size_t n = 0; n < SENT_REPORTS; ++n) {
        sent.push_back(Point(static_cast<uint8_t>(n + 1)));
        stream = Join({stream, sent.back()});
    }
    for (const DamageCase& damage : DAMAGE_CASES) {
        const Bytes received = Damaged(stream, damage.edits);
        for (const tavro::PenFraming framing : {tavro::PenFraming::Stream, tavro::PenFraming::Messages}) {
            const bool hid = framing == tavro::PenFraming::Messages;
            SCOPED_TRACE(testing::Message() << damage.name << (hid ? ", HID" : ", serial"));
            deliveries.clear();
            tavro::CaptureAssembler assembler{Record, 42, framing};
            for (size_t at = 0; at < received.size();) {
                // The last read takes a remainder shorter than a report: a HID
                // message that short would be ignored.
                const size_t left = received.size() - at;
                const size_t read = left < damage.read_size + REPORT ? left : damage.read_size;
                ASSERT_LE(static_cast<int>(read), assembler.InputRoom());
                assembler.Take(received.data() + at, static_cast<int>(read));
                at += read;
            }
            assembler.Finish();
            EXPECT_EQ(ReportsLost(sent, hid ? tavro::CHUNK_CAPACITY : tavro::CAPTURE_ACCUMULATION_SIZE),
                      damage.minimum_loss);
        }
    }
}

}  // namespace
