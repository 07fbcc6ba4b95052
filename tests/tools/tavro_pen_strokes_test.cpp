/*
 * Feeds chunks of pad bytes with arrival times to a StrokeBuilder and checks the strokes, pen
 * state and pen-up times it reports. Point, PEN_UP and Joined put the bytes together, and Shapes
 * reduces the result to coordinates that can be compared as a whole. The builder keeps its state
 * from one TakeChunk call to the next, so the order of the chunks is part of each case. The table
 * covers decoding without times; the StrokeTiming tests cover the times.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pad_model.h"
#include "ink/pen_strokes.h"

using namespace tavro_tool;

namespace {

using Bytes = std::vector<uint8_t>;

struct Chunk {
    Bytes bytes;
    double arrival_ms;
};

struct XY {
    int x;
    int y;
    bool operator==(const XY&) const = default;
};

// Differs from the 0x90 that starts a pen-down report in one bit, 0x10; both reports are five
// bytes long.
const Bytes PEN_UP = {0x80, 0, 0, 0, 0};

Bytes Point(uint16_t x, uint16_t y) {
    const auto report = padsim::EncodePenReport({true, x, y});
    return Bytes(report.begin(), report.end());
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A stroke that has not seen its pen-up is included, so cases need not end with PEN_UP.
std::vector<std::vector<XY>> Shapes(const StrokeBuilder& builder) {
    std::vector<std::vector<XY>> shapes;
    for (const Stroke& stroke : builder.Strokes()) {
        shapes.emplace_back();
        for (const PenPoint& point : stroke) {
            shapes.back().push_back({point.x, point.y});
        }
    }
    return shapes;
}

// name becomes part of the test's name, so it must be unique and made of letters and digits.
struct DecodeCase {
    const char* name;
    std::vector<Chunk> chunks;
    std::vector<std::vector<XY>> strokes;
};

class StrokeDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(StrokeDecoding, GivesTheStrokes) {
    StrokeBuilder builder;
    for (const Chunk& chunk : GetParam().chunks) {
        builder.TakeChunk(chunk.bytes.data(), chunk.bytes.size(), chunk.arrival_ms);
    }
    EXPECT_EQ(Shapes(builder), GetParam().strokes);
}

// The seven low bits follow in bytes 2 and 3. For 0x28, 0x05, 0x10 the high bits of x are 5, so x
// = 5 * 128 + 5 = 645, and y = 0 * 128 + 16 = 16. In PadEventIsNotPenData, taking the 0x80 for a
// pen-up would split the stroke in two.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrokeDecoding,
    testing::Values(
        // Byte 1 holds the high bits: x in bits 3..5, y in bits 0..2.
        DecodeCase{"HighBitsFromByteOne",
                   {{{0x90, 0x3F, 0x7F, 0x7F, 0x00}, 0},
                    {{0x90, 0x28, 0x05, 0x10, 0x00}, 0},
                    {{0x90, 0x03, 0x00, 0x01, 0x00}, 0}},
                   {{{1023, 1023}, {645, 16}, {0, 385}}}},
        DecodeCase{"PenUpSplitsStrokes",
                   {{Joined({Point(10, 20), Point(11, 21), PEN_UP, Point(500, 600)}), 0}},
                   {{{10, 20}, {11, 21}}, {{500, 600}}}},
        DecodeCase{"PenUpsWithoutPointsMakeNoStroke",
                   {{Joined({PEN_UP, PEN_UP, Point(1, 2), PEN_UP, PEN_UP, Point(3, 4)}), 0}},
                   {{{1, 2}}, {{3, 4}}}},
        // A pad event is two bytes; its second byte must not be read as a report.
        DecodeCase{"PadEventIsNotPenData",
                   {{Point(7, 8), 0}, {{0x7A, 0x90}, 0}, {{0x7A, 0x80}, 0}, {Point(9, 10), 0}},
                   {{{7, 8}, {9, 10}}}},
        DecodeCase{"StrokeContinuesAcrossChunks",
                   {{Point(1, 1), 0}, {Joined({Point(2, 2), Point(3, 3)}), 5}, {PEN_UP, 9}},
                   {{{1, 1}, {2, 2}, {3, 3}}}},
        // An unknown first byte is skipped: it neither adds a point nor ends the stroke.
        DecodeCase{"UnknownReportSkipped",
                   {{Joined({Point(5, 5), Bytes{0x8C, 0x7F, 0x7F, 0x7F, 0}, Point(6, 6)}), 0}},
                   {{{5, 5}, {6, 6}}}},
        DecodeCase{"TrailingPartialReportIgnored", {{Joined({Point(5, 5), Bytes{0x90, 0x01, 0x02}}), 0}}, {{{5, 5}}}},
        DecodeCase{"NothingGivesNoStrokes", {}, {}}),
    [](const testing::TestParamInfo<DecodeCase>& case_info) { return std::string(case_info.param.name); });

TEST(StrokeTiming, EveryPointCarriesItsChunksArrivalTime) {
    StrokeBuilder builder;
    const Bytes first = Joined({Point(1, 1), Point(2, 2)});
    const Bytes second = Point(3, 3);
    // Both points of the first chunk get 40, because a time belongs to the chunk and not to the
    // single report.
    builder.TakeChunk(first.data(), first.size(), 40);
    builder.TakeChunk(second.data(), second.size(), 55);

    ASSERT_EQ(builder.Strokes().size(), 1u);
    const Stroke& stroke = builder.Strokes()[0];
    ASSERT_EQ(stroke.size(), 3u);
    EXPECT_EQ(stroke[0].t_ms, 40);
    EXPECT_EQ(stroke[1].t_ms, 40);
    EXPECT_EQ(stroke[2].t_ms, 55);
    EXPECT_EQ(builder.PointCount(), 3u);
}

TEST(StrokeTiming, TimesKeepTheirFractionsAndEachStrokeItsPenUp) {
    StrokeBuilder builder;
    const Bytes first = Joined({Point(1, 1), PEN_UP});
    const Bytes second = Point(2, 2);
    builder.TakeChunk(first.data(), first.size(), 12.345);
    builder.TakeChunk(second.data(), second.size(), 20.001);
    ASSERT_EQ(builder.Strokes().size(), 2u);
    // The times are compared exactly, so they must pass through unrounded.
    EXPECT_EQ(builder.Strokes()[0][0].t_ms, 12.345);
    EXPECT_EQ(builder.Strokes()[1][0].t_ms, 20.001);
    EXPECT_EQ(builder.PenUpTimes(), std::vector<double>{12.345}) << "the open stroke has no pen-up yet";
    builder.TakeChunk(PEN_UP.data(), PEN_UP.size(), 30.5);
    EXPECT_EQ(builder.PenUpTimes(), (std::vector<double>{12.345, 30.5}));
}

TEST(StrokeTiming, PenStateAndLastPenUpFollowTheReports) {
    StrokeBuilder builder;
    EXPECT_FALSE(builder.PenDown());
    builder.TakeChunk(PEN_UP.data(), PEN_UP.size(), 10);
    EXPECT_FALSE(builder.LastPenUpMs()) << "a pen-up before any stroke ends nothing";

    const Bytes point = Point(4, 4);
    builder.TakeChunk(point.data(), point.size(), 20);
    EXPECT_TRUE(builder.PenDown());
    builder.TakeChunk(PEN_UP.data(), PEN_UP.size(), 30);
    EXPECT_FALSE(builder.PenDown());
    EXPECT_EQ(builder.LastPenUpMs(), 30);

    // The pen is already up, so this ends no stroke and the time stays at 30 instead of moving to
    // 90.
    builder.TakeChunk(PEN_UP.data(), PEN_UP.size(), 90);
    EXPECT_EQ(builder.LastPenUpMs(), 30) << "a repeated pen-up does not restart the idle time";
}

}  // namespace
