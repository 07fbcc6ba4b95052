/*
 * Feeds byte strings to the pen report decoder and compares its result code and the values it
 * writes. Decode owns the output buffer and hands back both as a Decoded, which the tests check
 * against fixed expectations. Input counts in whole reports of five bytes, each giving two values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "capture/pen_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
    int result;
    std::vector<int32_t> values;
};

Decoded Decode(const Bytes& data) {
    // One spare value past the room the decoder may use, to catch overruns.
    std::vector<int32_t> values(2 * (data.size() / 5) + 1, 0x5A5A5A5A);
    // If the decoder left the count unset, -7 as a size_t would be too large for resize, which
    // throws and fails the test.
    int32_t count = -7;
    const int result = tavro::DecodePenReports(data.data(), static_cast<int32_t>(data.size()), values.data(), &count);
    EXPECT_EQ(values.back(), 0x5A5A5A5A) << "wrote past the room for whole reports";
    values.resize(static_cast<size_t>(count));
    return {result, values};
}

struct DecodeCase {
    Bytes data;
    int result;
    std::vector<int32_t> values;
};

TEST(DecodePenReports, ExamplesTable) {
    // The values fit three high bits from byte 1 over seven low bits: 0x2D holds 5 and 5, so 5 *
    // 128 + 0x15 = 661 and 5 * 128 + 0x40 = 704. A whole 0x8C report ends decoding with result 0,
    // but the values before it stay.
    const DecodeCase cases[] = {
        {{0x90, 0x2D, 0x15, 0x40, 0x00}, 1, {661, 704}},
        {{0x90, 0x1A, 0x05, 0x33, 0x00}, 1, {389, 307}},
        {{0x90, 0x3F, 0x7F, 0x7F, 0x00}, 1, {1023, 1023}},
        {{0x90, 0xFF, 0xFF, 0xFF, 0xFF}, 1, {1023, 1023}},  // unused bits ignored
        {{0x80, 0xFF, 0xFF, 0xFF, 0xFF}, 1, {-1, -1}},
        {{0x80, 0x00, 0x00, 0x00, 0x00}, 1, {-1, -1}},
        {{}, 0, {}},
        {{0x90, 0x2D, 0x15, 0x40}, 0, {}},
        {{0x90, 0x2D, 0x15, 0x40, 0x00, 0x8C, 0x00, 0x00, 0x00}, 1, {661, 704}},  // partial tail ignored
        {{0x90, 0x2D, 0x15, 0x40, 0x00, 0x8C, 0x00, 0x00, 0x00, 0x00}, 0, {661, 704}},
        {{0x8C, 0x00, 0x00, 0x00, 0x00, 0x90, 0x2D, 0x15, 0x40, 0x00}, 0, {}},
        {{0x90, 0x1A, 0x05, 0x33, 0x00, 0x80, 0, 0, 0, 0, 0x90, 0x2D, 0x15, 0x40, 0x00},
         1,
         {389, 307, -1, -1, 661, 704}},
    };
    for (const DecodeCase& c : cases) {
        const Decoded decoded = Decode(c.data);
        EXPECT_EQ(decoded.result, c.result) << "input of " << c.data.size() << " bytes";
        EXPECT_EQ(decoded.values, c.values) << "input of " << c.data.size() << " bytes";
    }
}

TEST(DecodePenReports, FifteenReportsGiveThirtyValues) {
    Bytes data;
    for (int i = 0; i < 15; ++i) {
        // With byte 1 at 0 the values are i and 2 * i, so the last report, i = 14, puts 14 and 28
        // at indexes 28 and 29.
        data.insert(data.end(), {0x90, 0x00, static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), 0x00});
    }
    const Decoded decoded = Decode(data);
    EXPECT_EQ(decoded.result, 1);
    ASSERT_EQ(decoded.values.size(), 30U);
    EXPECT_EQ(decoded.values[28], 14);
    EXPECT_EQ(decoded.values[29], 28);
}

}  // namespace
