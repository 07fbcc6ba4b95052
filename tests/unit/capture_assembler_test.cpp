// How pen data read during a capture become callback deliveries.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

Bytes Slice(const Bytes& bytes, size_t from, size_t to) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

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
    Hid(Join({Point(2), Point(3), Invalid()}));
    Hid({});
    hid_assembler.Finish();
    // The reports in front of an invalid one arrive; the invalid ones never.
    EXPECT_EQ(deliveries, (std::vector<Bytes>{Join({Point(1), PenUp()}), PenUp(), Join({Point(2), Point(3)})}));
}

TEST_F(CaptureAssemblerTest, LoneReportBetweenInvalidOnesIsNotTaken) {
    // Behind an invalid report a 0x80 or 0x90 byte begins a report only when
    // the byte five on does too: this one might be noise.
    Serial(Join({Point(1), Invalid(), Point(2), Invalid(), Point(3), Point(4)}));
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0], Join({Point(1), Point(3), Point(4)}));
}

TEST_F(CaptureAssemblerTest, SearchCutOffByTheEndOfAReadGoesOnWithTheNext) {
    // The candidate 90 00 02 waits in the tail for the byte five on.
    Serial(Join({Point(1), Invalid(), Slice(Point(2), 0, 3)}));
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(serial_assembler.InputRoom(), 72);
    Serial(Join({Slice(Point(2), 3, 5), Point(3)}));
    ASSERT_EQ(deliveries.size(), 2U);
    EXPECT_EQ(deliveries[1], Join({Point(2), Point(3)}));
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
    // The second report now ends with the third one's first byte, which
    // makes it valid, and the rest of the third is skipped.
    const Bytes shortened{0x90, 0x02, 0x02, 0x02, 0x90};
    EXPECT_EQ(deliveries[0], Join({Point(1), shortened, Point(4)}));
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
    // A report in step is judged by its first byte alone, as the decoder
    // judges it.
    const Bytes unused_bits{0x90, 0xFF, 0xFF, 0xFF, 0xFF};
    Serial(Join({unused_bits, Point(1)}));
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0], Join({unused_bits, Point(1)}));
}

// Valid reports whose free bits are set: byte 4 travels unchanged and may be
// anything, bits 7-6 of byte 1 and bit 7 of bytes 2 and 3 are not used, and
// a pen-up's bytes 1-4 may hold anything. Only byte 0 tells a report.
struct ValidCase {
    const char* name;
    std::vector<Bytes> reports;
};

std::vector<Bytes> EveryByte4() {
    std::vector<Bytes> reports;
    for (int value = 0; value < 256; ++value) {
        reports.push_back({0x90, 0x12, 0x34, 0x56, static_cast<uint8_t>(value)});
    }
    return reports;
}

const ValidCase VALID_CASES[] = {
    {"byte 4 = 0x80", {{0x90, 0x00, 0x05, 0x06, 0x80}}},
    {"byte 4 = 0x90", {{0x90, 0x00, 0x05, 0x06, 0x90}}},
    {"byte 4 = 0x02, 0x03, 0x06, 0x15 (reply frame bytes)",
     {{0x90, 0x01, 0x02, 0x03, 0x02},
      {0x90, 0x01, 0x02, 0x03, 0x03},
      {0x90, 0x01, 0x02, 0x03, 0x06},
      {0x90, 0x01, 0x02, 0x03, 0x15}}},
    {"byte 4 = 0x7A (a pad event's mark)", {{0x90, 0x2D, 0x15, 0x40, 0x7A}}},
    {"byte 4 = 0xFF", {{0x90, 0x1A, 0x05, 0x33, 0xFF}}},
    {"byte 4 takes every value", EveryByte4()},
    {"bits 7-6 of byte 1 set",
     {{0x90, 0x40, 0x01, 0x01, 0x00},
      {0x90, 0x80, 0x01, 0x01, 0x00},
      {0x90, 0x90, 0x01, 0x01, 0x00},
      {0x90, 0xC0, 0x01, 0x01, 0x00},
      {0x90, 0xBF, 0x01, 0x01, 0x00}}},
    {"bit 7 of byte 2 set",
     {{0x90, 0x00, 0x80, 0x01, 0x00}, {0x90, 0x00, 0x90, 0x01, 0x00}, {0x90, 0x00, 0xFF, 0x01, 0x00}}},
    {"bit 7 of byte 3 set",
     {{0x90, 0x00, 0x01, 0x80, 0x00}, {0x90, 0x00, 0x01, 0x90, 0x00}, {0x90, 0x00, 0x01, 0xFF, 0x00}}},
    {"every unused bit set", {{0x90, 0xFF, 0xFF, 0xFF, 0xFF}, {0x90, 0xC0, 0x80, 0x80, 0x00}}},
    {"pen-ups holding report starts",
     {{0x80, 0x80, 0x80, 0x80, 0x80}, {0x80, 0x90, 0x90, 0x90, 0x90}, {0x80, 0x90, 0x80, 0x90, 0x80}}},
    {"pen-ups holding reply frame bytes",
     {{0x80, 0x02, 0x01, 0x00, 0x06}, {0x80, 0x06, 0x06, 0x03, 0x02}, {0x80, 0x03, 0x03, 0x03, 0x03}}},
    {"pen-ups holding other bytes",
     {{0x80, 0xFF, 0xFF, 0xFF, 0xFF}, {0x80, 0x7A, 0x33, 0x00, 0x00}, {0x80, 0x8C, 0x00, 0x00, 0x8C}}},
    {"nothing but report starts",
     {{0x90, 0x90, 0x90, 0x90, 0x90}, {0x80, 0x80, 0x80, 0x80, 0x80}, {0x90, 0x80, 0x90, 0x80, 0x90}}},
};

// The case's reports first in the capture, behind a point, behind each
// other, behind a pen-up and last.
Bytes ValidStream(const ValidCase& valid) {
    Bytes reports;
    for (const Bytes& report : valid.reports) {
        reports = Join({reports, report});
    }
    return Join({reports, Point(1), reports, reports, PenUp(), reports});
}

// Sizes of the pieces a stream of length bytes is read in: first, then size
// each. A HID message shorter than a report would be ignored, so the last
// one is made a report long from the piece before it.
std::vector<size_t> PieceSizes(size_t length, size_t first, size_t size, size_t least) {
    std::vector<size_t> pieces;
    for (size_t at = 0; at < length;) {
        const size_t piece = std::min(pieces.empty() ? first : size, length - at);
        pieces.push_back(piece);
        at += piece;
    }
    if (pieces.size() > 1 && pieces.back() < least) {
        const size_t missing = least - pieces.back();
        if (pieces[pieces.size() - 2] >= least + missing) {
            pieces[pieces.size() - 2] -= missing;
            pieces.back() = least;
        } else {
            pieces[pieces.size() - 2] += pieces.back();
            pieces.pop_back();
        }
    }
    return pieces;
}

// Bytes of the deliveries since the last call that match the stream from
// where the earlier ones had come to; a delivery that does not match ends
// the count.
size_t MatchNewDeliveries(const Bytes& stream, size_t& checked, size_t delivered) {
    for (; checked < deliveries.size(); ++checked) {
        const Bytes& delivery = deliveries[checked];
        if (delivery.size() % tavro::PEN_REPORT_SIZE != 0 || delivered + delivery.size() > stream.size() ||
            !std::equal(delivery.begin(), delivery.end(), stream.begin() + static_cast<std::ptrdiff_t>(delivered))) {
            checked = deliveries.size();
            break;
        }
        delivered += delivery.size();
    }
    return delivered;
}

// Feeds received in pieces of the given sizes; false when what arrives is
// not expected byte for byte, or, on serial when received is expected, when
// a read's whole reports are not handed over at once.
bool ArrivesByteForByte(const Bytes& received, const Bytes& stream, tavro::PenFraming framing,
                        const std::vector<size_t>& pieces) {
    const bool every_read = framing == tavro::PenFraming::Stream && received == stream;
    deliveries.clear();
    tavro::CaptureAssembler assembler{Record, 42, framing};
    size_t at = 0;
    size_t checked = 0;
    size_t delivered = 0;
    size_t piece_end = 0;
    for (const size_t piece : pieces) {
        piece_end += piece;
        while (at < piece_end) {
            // A serial read never brings more than the room asked for; the
            // rest of the piece comes with the next read.
            const size_t n = framing == tavro::PenFraming::Messages
                                 ? piece
                                 : std::min<size_t>(piece_end - at, static_cast<size_t>(assembler.InputRoom()));
            assembler.Take(received.data() + at, static_cast<int>(n));
            at += n;
            delivered = MatchNewDeliveries(stream, checked, delivered);
            if (every_read && delivered != at - at % tavro::PEN_REPORT_SIZE) {
                return false;
            }
        }
    }
    assembler.Finish();
    return MatchNewDeliveries(stream, checked, delivered) == stream.size() && at == received.size();
}

// How many ways of splitting received into serial reads of 1 to 75 bytes
// or into HID messages of 5 to 64 bytes, with the first cut at each offset
// into a report, fail to deliver stream byte for byte; the first in
// first_failure.
size_t SplitsThatFail(const Bytes& received, const Bytes& stream, tavro::PenFraming framing,
                      std::string& first_failure) {
    const bool hid = framing == tavro::PenFraming::Messages;
    const size_t least = hid ? tavro::PEN_REPORT_SIZE : 1;
    const size_t largest = hid ? tavro::MAX_PEN_MESSAGE : tavro::CAPTURE_ACCUMULATION_SIZE;
    size_t failed = 0;
    for (size_t size = least; size <= largest; ++size) {
        for (size_t first = least; first < least + tavro::PEN_REPORT_SIZE; ++first) {
            if (!ArrivesByteForByte(received, stream, framing, PieceSizes(received.size(), first, size, least)) &&
                failed++ == 0) {
                first_failure = "pieces of " + std::to_string(size) + ", the first of " + std::to_string(first);
            }
        }
    }
    return failed;
}

TEST_F(CaptureAssemblerTest, ValidStreamsArriveByteForByteHoweverTheyAreSplit) {
    for (const ValidCase& valid : VALID_CASES) {
        const Bytes stream = ValidStream(valid);
        for (const tavro::PenFraming framing : {tavro::PenFraming::Stream, tavro::PenFraming::Messages}) {
            std::string first_failure;
            EXPECT_EQ(SplitsThatFail(stream, stream, framing, first_failure), 0U)
                << valid.name << (framing == tavro::PenFraming::Messages ? ", HID" : ", serial") << ": first in "
                << first_failure;
        }
    }
}

// The search for the next report after an invalid one, cut off by the end
// of a read anywhere, finds the valid reports behind it all the same.
TEST_F(CaptureAssemblerTest, ValidStreamBehindAnInvalidReportArrivesWholeHoweverItIsSplit) {
    for (const ValidCase& valid : VALID_CASES) {
        const Bytes stream = ValidStream(valid);
        for (const tavro::PenFraming framing : {tavro::PenFraming::Stream, tavro::PenFraming::Messages}) {
            std::string first_failure;
            EXPECT_EQ(SplitsThatFail(Join({Invalid(), stream}), stream, framing, first_failure), 0U)
                << valid.name << (framing == tavro::PenFraming::Messages ? ", HID" : ", serial") << ": first in "
                << first_failure;
        }
    }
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
    // Reports made of damaged bytes that begin with 0x80 or 0x90 right
    // behind a report: valid by their first byte, they cannot be told from
    // reports the pad sent.
    size_t invented;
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
    {"a report damaged at the start of a read", {{5 * REPORT, 1, {0x8C}}}, 25, 1, 0},
    {"a report damaged in the middle of a read", {{7 * REPORT, 1, {0x8C}}}, 25, 1, 0},
    {"a report damaged at the end of a read", {{9 * REPORT, 1, {0x8C}}}, 25, 1, 0},
    // The report that lost a byte ends with the next one's first byte: a
    // valid report, and the next one is cut off at the front.
    {"a lost byte inside a report", {{7 * REPORT + 2, 1, {}}}, 25, 2, 1},
    {"a lost first byte", {{7 * REPORT, 1, {}}}, 25, 1, 0},
    {"a lost last byte at the end of a read", {{10 * REPORT - 1, 1, {}}}, 25, 2, 1},
    {"a byte inserted between reports", {{10 * REPORT, 0, {0x33}}}, 25, 0, 0},
    // The inserted byte lies among the free bits of a report that is valid.
    {"a report start inserted inside a report", {{10 * REPORT + 2, 0, {0x90}}}, 25, 1, 1},
    {"a burst of noise between reports", {{15 * REPORT, 0, {0x8C, 0xFF, 0x13, 0x7F, 0xA0, 0x00, 0x42}}}, 25, 0, 0},
    {"a burst of noise over two and a half reports", {{12 * REPORT, 12, Bytes(12, 0x11)}}, 25, 3, 0},
    // Noise that begins with a report start right behind a report is a
    // valid report, and so is the noise's last byte with four of the next.
    {"noise of report starts between reports", {{16 * REPORT, 0, {0x90, 0x80, 0x13, 0x90, 0x7F, 0x80}}}, 25, 1, 2},
    // 90 80 13 90 13 is a valid point.
    {"noise of report starts inside a report", {{18 * REPORT + 1, 3, {0x80, 0x13, 0x90}}}, 25, 1, 1},
    // The search passes over the 0x90 inside the invalid report: five bytes
    // on there is no report start.
    {"a report start among the bytes of an invalid report",
     {{5 * REPORT, 5, {0x8C, 0x00, 0x90, 0x06, 0x90}}},
     25,
     1,
     0},
    {"every third report damaged", EveryThirdReportDamaged(), 25, 10, 0},
    {"every third report damaged, reports split between reads", EveryThirdReportDamaged(), 23, 10, 0},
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

struct Outcome {
    size_t lost;
    size_t invented;
};

// Matches the delivered reports against the sent ones, in the order sent: a
// delivered report that matches no sent report behind the last one matched
// was invented.
Outcome CompareWithSent(const std::vector<Bytes>& sent, size_t largest_delivery) {
    size_t next = 0;
    Outcome outcome{sent.size(), 0};
    for (const Bytes& delivery : deliveries) {
        EXPECT_GT(delivery.size(), 0U);
        EXPECT_LE(delivery.size(), largest_delivery);
        EXPECT_EQ(delivery.size() % REPORT, 0U) << "not whole reports";
        for (size_t at = 0; at + REPORT <= delivery.size(); at += REPORT) {
            const Bytes report = Slice(delivery, at, at + REPORT);
            EXPECT_TRUE(report[0] == tavro::PEN_UP || report[0] == tavro::PEN_POINT) << "an invalid report";
            const auto match = std::find(sent.begin() + static_cast<std::ptrdiff_t>(next), sent.end(), report);
            if (match == sent.end()) {
                ++outcome.invented;
                continue;
            }
            next = static_cast<size_t>(match - sent.begin()) + 1;
            --outcome.lost;
        }
    }
    return outcome;
}

// Feeds received in reads of read_size bytes and compares what arrives with
// the reports sent.
Outcome Feed(const Bytes& received, tavro::PenFraming framing, size_t read_size, const std::vector<Bytes>& sent) {
    const bool hid = framing == tavro::PenFraming::Messages;
    deliveries.clear();
    tavro::CaptureAssembler assembler{Record, 42, framing};
    for (size_t at = 0; at < received.size();) {
        // The last read takes a remainder shorter than a report: a HID
        // message that short would be ignored.
        const size_t left = received.size() - at;
        const size_t read = left < read_size + REPORT ? left : read_size;
        EXPECT_LE(static_cast<int>(read), assembler.InputRoom());
        assembler.Take(received.data() + at, static_cast<int>(read));
        at += read;
    }
    assembler.Finish();
    return CompareWithSent(sent, hid ? tavro::CHUNK_CAPACITY : tavro::CAPTURE_ACCUMULATION_SIZE);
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
            SCOPED_TRACE(testing::Message()
                         << damage.name << (framing == tavro::PenFraming::Messages ? ", HID" : ", serial"));
            const Outcome outcome = Feed(received, framing, damage.read_size, sent);
            EXPECT_EQ(outcome.lost, damage.minimum_loss);
            EXPECT_EQ(outcome.invented, damage.invented);
        }
    }
}

// Numbered reports whose free bits take values that mean something on the
// link, report starts among them; every seventh is a pen-up.
std::vector<Bytes> FreeBitReports(size_t count) {
    const uint8_t lookalikes[] = {0x80, 0x90, 0x02, 0x03, 0x06, 0x15, 0x7A, 0xFF};
    std::vector<Bytes> reports;
    for (size_t n = 0; n < count; ++n) {
        const uint8_t free_1 = lookalikes[(n + 1) % 8];
        const uint8_t free_2 = lookalikes[(n + 3) % 8];
        const uint8_t free_3 = lookalikes[(n + 6) % 8];
        const uint8_t byte_4 = n % 2 == 0 ? lookalikes[n / 2 % 8] : static_cast<uint8_t>(n * 83);
        const auto number = static_cast<uint8_t>(n);
        if (n % 7 == 6) {
            reports.push_back({0x80, free_1, free_2, free_3, byte_4});
        } else {
            reports.push_back({0x90, static_cast<uint8_t>((free_1 & 0xC0) | (number & 0x3F)),
                               static_cast<uint8_t>((free_2 & 0x80) | (number & 0x7F)),
                               static_cast<uint8_t>((free_3 & 0x80) | 0x11), byte_4});
        }
    }
    return reports;
}

// A single byte replaced, lost or inserted anywhere in a stream whose free
// bits hold report starts: the search after the damage may take a 0x80 or
// 0x90 among them for a report start, but only for a report or two.
TEST_F(CaptureAssemblerTest, DamageAmongFreeBitsCostsAFewReports) {
    const std::vector<Bytes> sent = FreeBitReports(SENT_REPORTS);
    Bytes stream;
    for (const Bytes& report : sent) {
        stream = Join({stream, report});
    }
    struct DamageKind {
        const char* name;
        size_t erase;
        Bytes insert;
    };
    const DamageKind kinds[] = {{"replaced", 1, {0x8C}}, {"lost", 1, {}}, {"inserted", 0, {0x33}}};
    for (size_t at = 0; at < stream.size(); ++at) {
        for (const DamageKind& kind : kinds) {
            const Bytes received = Damaged(stream, {{at, kind.erase, kind.insert}});
            for (const tavro::PenFraming framing : {tavro::PenFraming::Stream, tavro::PenFraming::Messages}) {
                SCOPED_TRACE(testing::Message() << "byte " << at << " " << kind.name
                                                << (framing == tavro::PenFraming::Messages ? ", HID" : ", serial"));
                const Outcome outcome = Feed(received, framing, 25, sent);
                EXPECT_LE(outcome.lost, 3U);
                EXPECT_LE(outcome.invented, 2U);
            }
        }
    }
}

}  // namespace
