// The backlog of pen data that commands meet during a capture: pieces come
// out whole and in order, and when it is full the oldest give way and are
// counted.

#include "capture/pen_backlog.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using tavro::PenBacklog;

Bytes Take(PenBacklog& backlog) {
    Bytes piece(tavro::MAX_PEN_MESSAGE);
    piece.resize(static_cast<size_t>(backlog.Take(piece.data())));
    return piece;
}

TEST(PenBacklog, PiecesComeOutWholeAndInOrder) {
    auto backlog = std::make_unique<PenBacklog>();
    const Bytes message = {0x90, 0x01, 0x02, 0x03, 0x04, 0x90, 0x05};
    const Bytes long_run(tavro::MAX_PEN_MESSAGE + 10, 0x80);
    backlog->Keep(message.data(), static_cast<int>(message.size()));
    backlog->Keep(long_run.data(), static_cast<int>(long_run.size()));
    EXPECT_EQ(Take(*backlog), message);
    EXPECT_EQ(Take(*backlog), Bytes(tavro::MAX_PEN_MESSAGE, 0x80));
    EXPECT_EQ(Take(*backlog), Bytes(10, 0x80));
    EXPECT_TRUE(backlog->Empty());
    EXPECT_EQ(Take(*backlog), Bytes());
    EXPECT_EQ(backlog->DroppedBytes(), 0U);
}

// Full, it keeps the newest pen data: the oldest pieces give way, their
// bytes counted, and what stays comes out in order.
TEST(PenBacklog, WhenFullTheOldestPiecesGiveWayAndAreCounted) {
    auto backlog = std::make_unique<PenBacklog>();
    constexpr int PIECE = tavro::MAX_PEN_MESSAGE;
    constexpr int PIECES_THAT_FIT = PenBacklog::CAPACITY / (PIECE + 1);
    constexpr int KEPT = PIECES_THAT_FIT + 5;
    for (int i = 0; i < KEPT; ++i) {
        const Bytes piece(PIECE, static_cast<uint8_t>(i));
        backlog->Keep(piece.data(), PIECE);
    }
    EXPECT_EQ(backlog->DroppedBytes(), static_cast<uint64_t>((KEPT - PIECES_THAT_FIT) * PIECE));
    for (int i = KEPT - PIECES_THAT_FIT; i < KEPT; ++i) {
        ASSERT_EQ(Take(*backlog), Bytes(PIECE, static_cast<uint8_t>(i))) << "piece " << i;
    }
    EXPECT_TRUE(backlog->Empty());
}

}  // namespace
