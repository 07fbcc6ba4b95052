#pragma once

#include <cstdint>
#include <mutex>

namespace tavro {

// Pen data that reached a command while it held the link during a capture
// (bytes around a reply, HID messages before it), kept in arrival order and
// in the pieces it came in until the capture loop takes it. Fixed storage,
// a few seconds of pen data; when full, the oldest pieces give way.
class PenBacklog {
public:
    static constexpr int CAPACITY = 4096;
    // Longest piece: a HID message that can carry pen data.
    static constexpr int MAX_PIECE = 64;

    void Clear();
    // Keeps length bytes: one piece when they fit MAX_PIECE, else several.
    void Keep(const uint8_t* data, int length);
    // Moves the oldest piece into destination (room for MAX_PIECE bytes);
    // its length, 0 when nothing is kept.
    int Take(uint8_t* destination);
    bool Empty() const;

private:
    // Each piece is a length byte followed by its bytes, in a ring.
    mutable std::mutex mutex;
    uint8_t ring[CAPACITY] = {};
    int head = 0;
    int used = 0;

    void KeepPiece(const uint8_t* data, int length);
    void DropOldestPiece();
    void CopyOut(uint8_t* destination, int count);
};

}  // namespace tavro
