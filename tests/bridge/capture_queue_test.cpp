// The queue of pen data between the capture and the Java poller: blocks
// come out whole and in order, also across the ends of its ring buffers,
// and a full queue drops the oldest blocks and counts them.

#include "bridge/capture_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using bridge::CaptureQueue;
using Block = std::vector<uint8_t>;

// Block number index, at least 2 bytes long: the index, then bytes counting
// on from it.
Block NumberedBlock(int32_t index, int32_t length) {
    Block block(static_cast<size_t>(length));
    block[0] = static_cast<uint8_t>(index >> 8);
    block[1] = static_cast<uint8_t>(index);
    for (size_t offset = 2; offset < block.size(); ++offset) {
        block[offset] = static_cast<uint8_t>(static_cast<size_t>(index) + offset);
    }
    return block;
}

void Push(CaptureQueue& queue, const Block& block) { queue.Push(block.data(), static_cast<int32_t>(block.size())); }

Block Pop(CaptureQueue& queue) {
    uint8_t data[CaptureQueue::MAX_BLOCK_LENGTH];
    const int32_t length = queue.Pop(data);
    EXPECT_NE(length, CaptureQueue::NO_BLOCK);
    return length > 0 ? Block(data, data + length) : Block();
}

// Static storage, as in the bridge: the queue is too large for a test's stack.
CaptureQueue queue;

class CaptureQueueTest : public testing::Test {
protected:
    void SetUp() override { queue.Clear(); }
};

TEST_F(CaptureQueueTest, BlocksComeOutInOrderAcrossTheEndsOfTheRings) {
    // One block in, one out, until both rings are 10 blocks from their ends;
    // then blocks of many lengths, which run across the ends.
    const int32_t lead_blocks = CaptureQueue::BLOCK_CAPACITY - 10;
    const int32_t lead_length = CaptureQueue::BYTE_CAPACITY / CaptureQueue::BLOCK_CAPACITY;
    for (int32_t index = 0; index < lead_blocks; ++index) {
        Push(queue, NumberedBlock(index, lead_length));
        ASSERT_EQ(Pop(queue), NumberedBlock(index, lead_length));
    }
    std::vector<Block> straddling;
    for (int32_t length = 2; length <= CaptureQueue::MAX_BLOCK_LENGTH; length += 9) {
        straddling.push_back(NumberedBlock(length, length));
        Push(queue, straddling.back());
    }
    for (const Block& expected : straddling) {
        EXPECT_EQ(Pop(queue), expected);
    }
    uint8_t data[CaptureQueue::MAX_BLOCK_LENGTH];
    EXPECT_EQ(queue.Pop(data), CaptureQueue::NO_BLOCK);
    EXPECT_EQ(queue.Dropped().bytes, 0);
}

struct OverflowCase {
    const char* name;
    std::vector<int32_t> lengths;  // of the blocks pushed, in order
    size_t first_kept;             // the oldest block left in the queue
    int64_t dropped_bytes;
};

std::vector<int32_t> Repeated(int32_t length, int32_t count) {
    return std::vector<int32_t>(static_cast<size_t>(count), length);
}

std::vector<int32_t> Then(std::vector<int32_t> lengths, int32_t length) {
    lengths.push_back(length);
    return lengths;
}

TEST_F(CaptureQueueTest, AFullQueueDropsTheOldestBlocks) {
    const int32_t blocks = CaptureQueue::BLOCK_CAPACITY;
    const int32_t bytes = CaptureQueue::BYTE_CAPACITY;
    const OverflowCase cases[] = {
        {"too many bytes", Repeated(250, bytes / 250 + 72), 72, 72 * 250},
        {"too many blocks", Repeated(2, blocks + 600), 600, 600 * 2},
        {"a long block makes room among short ones", Then(Repeated(5, blocks), 250), 50, 50 * 5},
        {"exactly full", Repeated(5, bytes / 5), 0, 0},
    };
    for (const OverflowCase& overflow : cases) {
        SCOPED_TRACE(overflow.name);
        queue.Clear();
        for (size_t index = 0; index < overflow.lengths.size(); ++index) {
            Push(queue, NumberedBlock(static_cast<int32_t>(index), overflow.lengths[index]));
        }
        EXPECT_EQ(queue.Dropped().blocks, static_cast<int64_t>(overflow.first_kept));
        EXPECT_EQ(queue.Dropped().bytes, overflow.dropped_bytes);
        for (size_t index = overflow.first_kept; index < overflow.lengths.size(); ++index) {
            ASSERT_EQ(Pop(queue), NumberedBlock(static_cast<int32_t>(index), overflow.lengths[index]));
        }
        uint8_t data[CaptureQueue::MAX_BLOCK_LENGTH];
        EXPECT_EQ(queue.Pop(data), CaptureQueue::NO_BLOCK);
    }
    queue.Clear();
    EXPECT_EQ(queue.Dropped().blocks, 0);
    EXPECT_EQ(queue.Dropped().bytes, 0);
}

}  // namespace
