// The pen messages a page receives: points, pen up and events, and the strokes kept.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "serve/pen_messages.h"

using namespace tavro_serve;

namespace {

// Checks how raw pen reports become JSON messages and kept strokes. PenReport encodes one
// position, Chunk joins reports under one time, and TakeChunk returns the messages while the
// builder carries the open stroke on to the next chunk. A report spreads each coordinate over two
// bytes: (1000, 3) with the pen down is 90 38 68 03 00, where 0x38 is 7 << 3 and 7 * 128 + 0x68 is
// 1000. y must stay below 1024, or its high bits run into those of x.
std::vector<uint8_t> PenReport(bool down, int x, int y) {
    return {static_cast<uint8_t>(down ? 0x90 : 0x80), static_cast<uint8_t>(((x >> 7) << 3) | (y >> 7)),
            static_cast<uint8_t>(x & 0x7F), static_cast<uint8_t>(y & 0x7F), 0};
}

PenChunk Chunk(const std::vector<std::vector<uint8_t>>& reports, int64_t t) {
    PenChunk chunk{{}, t};
    for (const std::vector<uint8_t>& report : reports) {
        chunk.bytes.insert(chunk.bytes.end(), report.begin(), report.end());
    }
    return chunk;
}

std::vector<std::string> Texts(const std::vector<PenMessage>& messages) {
    std::vector<std::string> texts;
    for (const PenMessage& message : messages) {
        texts.push_back(message.text);
    }
    return texts;
}

// The first stroke gets its third point from the second chunk. A repeated pen up sends nothing,
// and the two-byte event (0x12 is 18) adds no stroke.
TEST(PenMessages, StrokesSplitAtPenUpAcrossChunks) {
    PenMessageBuilder builder;
    EXPECT_EQ(Texts(builder.TakeChunk(Chunk({PenReport(true, 1000, 3), PenReport(true, 5, 900)}, 10))),
              std::vector<std::string>{R"({"type":"points","t":10,"points":[[1000,3],[5,900]]})"});
    EXPECT_EQ(Texts(builder.TakeChunk(Chunk({PenReport(true, 6, 901), PenReport(false, 0, 0), PenReport(false, 0, 0),
                                             PenReport(true, 50, 60)},
                                            25))),
              (std::vector<std::string>{R"({"type":"points","t":25,"points":[[6,901]]})", R"({"type":"pen_up","t":25})",
                                        R"({"type":"points","t":25,"points":[[50,60]]})"}));
    EXPECT_EQ(Texts(builder.TakeChunk(Chunk({PenReport(false, 0, 0)}, 30))),
              std::vector<std::string>{R"({"type":"pen_up","t":30})"});
    EXPECT_EQ(Texts(builder.TakeChunk({{0x7A, 0x12}, 31})),
              std::vector<std::string>{R"({"type":"event","t":31,"code":18})"});
    ASSERT_EQ(builder.Strokes().size(), 2u);
    EXPECT_EQ(builder.Strokes()[0].size(), 3u);
    builder.Clear();
    EXPECT_TRUE(builder.Strokes().empty());
}

// The bound counts points over all strokes: (1,1), (2,2) and (3,3) fill it, so (4,4) is sent but
// not kept.
TEST(PenMessages, KeepsStrokesUpToTheBoundButSendsEveryPoint) {
    PenMessageBuilder builder(3);
    const std::vector<PenMessage> messages =
        builder.TakeChunk(Chunk({PenReport(true, 1, 1), PenReport(true, 2, 2), PenReport(false, 0, 0),
                                 PenReport(true, 3, 3), PenReport(true, 4, 4)},
                                7));
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].text, R"({"type":"points","t":7,"points":[[3,3],[4,4]]})");
    EXPECT_EQ(messages[2].reports, 2u);
    ASSERT_EQ(builder.Strokes().size(), 2u);
    EXPECT_EQ(builder.Strokes()[1].size(), 1u);
    EXPECT_TRUE(builder.Truncated());
    builder.Clear();
    EXPECT_FALSE(builder.Truncated());
    // The pen was still down at the clear, so this point has to open a new stroke without a pen up
    // before it.
    builder.TakeChunk(Chunk({PenReport(true, 5, 5)}, 8));
    ASSERT_EQ(builder.Strokes().size(), 1u) << "a stroke under way after a clear starts afresh";
    EXPECT_EQ(builder.Strokes()[0][0].x, 5);
}

}  // namespace
