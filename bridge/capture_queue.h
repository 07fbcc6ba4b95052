#pragma once

// Pen data on its way from the capturing thread to the polling Java thread:
// blocks in the order they arrived, each with the time it was received, in
// fixed storage, so that adding one allocates nothing. When the queue is full the oldest blocks give way, and
// what they held is counted.

#include <cstdint>
#include <mutex>

namespace bridge {

struct DroppedData {
    int64_t blocks = 0;
    int64_t bytes = 0;
};

class CaptureQueue {
public:
    // The pad streams about 1,000 bytes a second, in at most 200 blocks a
    // second; the queue holds 32 seconds of that.
    static constexpr int32_t HELD_SECONDS = 32;
    static constexpr int32_t BYTE_CAPACITY = HELD_SECONDS * 1000;
    static constexpr int32_t BLOCK_CAPACITY = HELD_SECONDS * 200;
    // The longest block handed out: a poll returns the length as a Java
    // byte, where 255 would read as "nothing new".
    static constexpr int32_t MAX_BLOCK_LENGTH = 254;
    // A longer delivery goes in blocks of this length, 50 whole 5-byte
    // reports, and a last one with the rest.
    static constexpr int32_t SPLIT_LENGTH = 250;
    // What Pop returns when the queue is empty.
    static constexpr int32_t NO_BLOCK = -1;

    // Appends count bytes as one block, or, when count exceeds
    // MAX_BLOCK_LENGTH, as blocks of SPLIT_LENGTH bytes and a last one with
    // the rest, every one with receive_ms. count 0 (or less) appends an
    // empty block. Drops the oldest blocks as needed to make room.
    void Push(const uint8_t* data, int32_t count, double receive_ms);
    // Moves the oldest block into block (room for MAX_BLOCK_LENGTH bytes),
    // its receive time into receive_ms, and returns its length; NO_BLOCK
    // when the queue is empty.
    int32_t Pop(uint8_t* block, double& receive_ms);
    // Empties the queue and zeroes the dropped counts.
    void Clear();
    // What was dropped since the last Clear.
    DroppedData Dropped() const;

private:
    // Caller holds lock. RemoveOldest copies the oldest block into block
    // unless that is nullptr, and returns its length.
    void PushBlock(const uint8_t* data, int32_t length, double receive_ms);
    int32_t RemoveOldest(uint8_t* block);

    mutable std::mutex lock;
    // Ring buffers: the blocks' bytes back to back, their lengths and
    // receive times.
    uint8_t bytes[BYTE_CAPACITY] = {};
    uint8_t lengths[BLOCK_CAPACITY] = {};
    double receive_times_ms[BLOCK_CAPACITY] = {};
    int32_t first_byte = 0;
    int32_t byte_count = 0;
    int32_t first_block = 0;
    int32_t block_count = 0;
    DroppedData dropped;
};

}  // namespace bridge
