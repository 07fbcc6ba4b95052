// The queue of pen data between the capture and the Java poller: blocks
// come out whole, in order and with their receive times, also across the
// ends of its ring buffers, and a full queue drops the oldest blocks and
// counts them.

#include "bridge/capture_queue.h"

#include <gtest/gtest.h>

#include <cstddef>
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

// A receive time of its own for block number index, with a fraction of a ms.
double ReceiveTimeOf(int32_t index) { return index * 1.5 + 0.001; }

// Pushes block number index of that length, received at ReceiveTimeOf(index).
void PushNumbered(CaptureQueue& queue, int32_t index, int32_t length) {
    const Block block = NumberedBlock(index, length);
    queue.Push(block.data(), static_cast<int32_t>(block.size()), ReceiveTimeOf(index));
}

struct PoppedBlock {
    Block bytes;
    double receive_ms;
};

PoppedBlock Pop(CaptureQueue& queue) {
    uint8_t data[CaptureQueue::MAX_BLOCK_LENGTH];
    double receive_ms = -1;
    const int32_t length = queue.Pop(data, receive_ms);
    EXPECT_NE(length, CaptureQueue::NO_BLOCK);
    return {length > 0 ? Block(data, data + length) : Block(), receive_ms};
}

// Pops a block and checks that it is block number index of that length,
// with its receive time.
void ExpectNumbered(CaptureQueue& queue, int32_t index, int32_t length) {
    const PoppedBlock popped = Pop(queue);
    EXPECT_EQ(popped.bytes, NumberedBlock(index, length)) << "block " << index;
    EXPECT_EQ(popped.receive_ms, ReceiveTimeOf(index)) << "block " << index;
}

bool QueueIsEmpty(CaptureQueue& queue) {
    uint8_t data[CaptureQueue::MAX_BLOCK_LENGTH];
    double receive_ms = -1;
    return queue.Pop(data, receive_ms) == CaptureQueue::NO_BLOCK;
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
        PushNumbered(queue, index, lead_length);
        ExpectNumbered(queue, index, lead_length);
        if (HasFailure()) {
            return;
        }
    }
    for (int32_t length = 2; length <= CaptureQueue::MAX_BLOCK_LENGTH; length += 9) {
        PushNumbered(queue, length, length);
    }
    for (int32_t length = 2; length <= CaptureQueue::MAX_BLOCK_LENGTH; length += 9) {
        ExpectNumbered(queue, length, length);
    }
    EXPECT_TRUE(QueueIsEmpty(queue));
    EXPECT_EQ(queue.Dropped().bytes, 0);
}

TEST_F(CaptureQueueTest, TheBlocksOfASplitDeliveryKeepItsReceiveTime) {
    const Block delivery = NumberedBlock(1, 600);
    queue.Push(delivery.data(), static_cast<int32_t>(delivery.size()), 12.345);
    PushNumbered(queue, 2, 5);
    std::ptrdiff_t offset = 0;
    for (const std::ptrdiff_t length : {250, 250, 100}) {
        const PoppedBlock popped = Pop(queue);
        EXPECT_EQ(popped.bytes, Block(delivery.begin() + offset, delivery.begin() + offset + length));
        EXPECT_EQ(popped.receive_ms, 12.345);
        offset += length;
    }
    ExpectNumbered(queue, 2, 5);
    EXPECT_TRUE(QueueIsEmpty(queue));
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
            PushNumbered(queue, static_cast<int32_t>(index), overflow.lengths[index]);
        }
        EXPECT_EQ(queue.Dropped().blocks, static_cast<int64_t>(overflow.first_kept));
        EXPECT_EQ(queue.Dropped().bytes, overflow.dropped_bytes);
        for (size_t index = overflow.first_kept; index < overflow.lengths.size(); ++index) {
            ExpectNumbered(queue, static_cast<int32_t>(index), overflow.lengths[index]);
            if (HasFailure()) {
                return;
            }
        }
        EXPECT_TRUE(QueueIsEmpty(queue));
    }
    queue.Clear();
    EXPECT_EQ(queue.Dropped().blocks, 0);
    EXPECT_EQ(queue.Dropped().bytes, 0);
}

}  // namespace
