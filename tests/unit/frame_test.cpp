/*
 * Checks BuildFrame byte for byte against frames written out by hand. Framed copies a payload into
 * a buffer with room for the overhead, lets BuildFrame wrap it in place, and returns the result
 * for comparison. The command constants, an empty payload and a wrapping sum go through one
 * parameterized test; a 256-byte payload tests the second length byte.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <vector>

#include "protocol/commands.h"
#include "protocol/frame.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Framed(const Bytes& payload) {
    Bytes buffer(payload);
    // The filler 0xEE makes an overhead byte that BuildFrame leaves unwritten show up in the
    // comparison.
    buffer.resize(payload.size() + tavro::FRAME_OVERHEAD, 0xEE);
    const int length = tavro::BuildFrame(buffer.data(), static_cast<int>(payload.size()));
    EXPECT_EQ(length, static_cast<int>(buffer.size()));
    return buffer;
}

template <size_t N>
Bytes AsBytes(const std::array<uint8_t, N>& payload) {
    return Bytes(payload.begin(), payload.end());
}

struct FrameCase {
    const char* name;
    Bytes payload;
    Bytes frame;
};

void PrintTo(const FrameCase& frame_case, std::ostream* out) { *out << frame_case.name; }

class CommandFrames : public testing::TestWithParam<FrameCase> {};

TEST_P(CommandFrames, AreBuiltByteForByte) { EXPECT_EQ(Framed(GetParam().payload), GetParam().frame); }

// In the last case 0x80 + 0x80 is 0x100, so both check bytes are 0x00.
INSTANTIATE_TEST_SUITE_P(
    AllCommands, CommandFrames,
    testing::Values(
        FrameCase{"version", AsBytes(tavro::CMD_GET_VERSION), {0x02, 0x03, 0x00, 0x78, 0x46, 0x01, 0x3F, 0xBF, 0x03}},
        FrameCase{"start",
                  AsBytes(tavro::CMD_START_CAPTURE),
                  {0x02, 0x0B, 0x00, 0x7A, 0x46, 0x10, 0x04, 0x7A, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xAD, 0x4B,
                   0x03}},
        FrameCase{"clear", AsBytes(tavro::CMD_CLEAR_SIGNATURE), {0x02, 0x03, 0x00, 0x7A, 0x46, 0x19, 0x25, 0xD9, 0x03}},
        FrameCase{"exit", AsBytes(tavro::CMD_EXIT_CAPTURE), {0x02, 0x03, 0x00, 0x7A, 0x46, 0x1F, 0x23, 0xDF, 0x03}},
        FrameCase{"empty", {}, {0x02, 0x00, 0x00, 0x00, 0x00, 0x03}},
        FrameCase{"sum wraps to zero", {0x80, 0x80}, {0x02, 0x02, 0x00, 0x80, 0x80, 0x00, 0x00, 0x03}}),
    [](const testing::TestParamInfo<FrameCase>& case_info) {
        // GoogleTest allows no spaces in test names, so "sum wraps to zero" becomes
        // "sum_wraps_to_zero".
        std::string name = case_info.param.name;
        for (char& c : name) {
            if (c == ' ') c = '_';
        }
        return name;
    });

TEST(BuildFrame, LongPayloadKeepsItsBytesAndCountsLowByteFirst) {
    Bytes payload(256);
    std::iota(payload.begin(), payload.end(), 0);
    const Bytes frame = Framed(payload);
    EXPECT_EQ(frame[1], 0x00);
    EXPECT_EQ(frame[2], 0x01);
    EXPECT_EQ(Bytes(frame.begin() + 3, frame.begin() + 259), payload);
    // 0 ^ 1 ^ ... ^ 255 is 0; 0 + 1 + ... + 255 is 32640, 0x80 modulo 256.
    EXPECT_EQ(frame[259], 0x00);
    EXPECT_EQ(frame[260], 0x80);
    EXPECT_EQ(frame[261], 0x03);
}

}  // namespace
