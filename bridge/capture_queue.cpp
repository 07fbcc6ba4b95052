#include "bridge/capture_queue.h"

#include <algorithm>

namespace bridge {

static_assert(CaptureQueue::SPLIT_LENGTH % 5 == 0 && CaptureQueue::SPLIT_LENGTH <= CaptureQueue::MAX_BLOCK_LENGTH,
              "a split keeps the 5-byte reports whole");
static_assert(CaptureQueue::MAX_BLOCK_LENGTH < 255, "a block's length never reads as -1 in a Java byte");
static_assert(CaptureQueue::BYTE_CAPACITY >= 30 * 1000 && CaptureQueue::BLOCK_CAPACITY >= 30 * 200,
              "the queue holds at least 30 s of writing");

void CaptureQueue::Push(const uint8_t* data, int32_t count, double receive_ms) {
    std::lock_guard guard(lock);
    if (count <= MAX_BLOCK_LENGTH) {
        PushBlock(data, std::max(count, 0), receive_ms);
        return;
    }
    for (int32_t offset = 0; offset < count; offset += SPLIT_LENGTH) {
        PushBlock(data + offset, std::min(SPLIT_LENGTH, count - offset), receive_ms);
    }
}

int32_t CaptureQueue::Pop(uint8_t* block, double& receive_ms) {
    std::lock_guard guard(lock);
    if (block_count == 0) {
        return NO_BLOCK;
    }
    receive_ms = receive_times_ms[first_block];
    return RemoveOldest(block);
}

void CaptureQueue::Clear() {
    std::lock_guard guard(lock);
    first_byte = 0;
    byte_count = 0;
    first_block = 0;
    block_count = 0;
    dropped = DroppedData{};
}

DroppedData CaptureQueue::Dropped() const {
    std::lock_guard guard(lock);
    return dropped;
}

void CaptureQueue::PushBlock(const uint8_t* data, int32_t length, double receive_ms) {
    while (block_count == BLOCK_CAPACITY || byte_count + length > BYTE_CAPACITY) {
        dropped.bytes += RemoveOldest(nullptr);
        ++dropped.blocks;
    }
    const int32_t end = first_byte + byte_count;
    for (int32_t index = 0; index < length; ++index) {
        bytes[(end + index) % BYTE_CAPACITY] = data[index];
    }
    byte_count += length;
    const int32_t last_block = (first_block + block_count) % BLOCK_CAPACITY;
    lengths[last_block] = static_cast<uint8_t>(length);
    receive_times_ms[last_block] = receive_ms;
    ++block_count;
}

int32_t CaptureQueue::RemoveOldest(uint8_t* block) {
    const int32_t length = lengths[first_block];
    if (block != nullptr) {
        for (int32_t index = 0; index < length; ++index) {
            block[index] = bytes[(first_byte + index) % BYTE_CAPACITY];
        }
    }
    first_byte = (first_byte + length) % BYTE_CAPACITY;
    byte_count -= length;
    first_block = (first_block + 1) % BLOCK_CAPACITY;
    --block_count;
    return length;
}

}  // namespace bridge
