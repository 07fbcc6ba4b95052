#pragma once

#include <cstdint>

#include "transport/link.h"

namespace tavro {

// Pen data that reached a command while it held the link during a capture
// (bytes around a reply, HID messages before it), kept in arrival order and
// in the pieces it came in, so that HID messages keep their bounds, until
// the capture loop takes it. Fixed storage; when it is full the oldest
// pieces give way and their bytes are counted. It has no lock of its own:
// its owner serialises the calls.
class PenBacklog {
public:
    // The capture loop delivers pen data while commands hold the link, so
    // this fills only while its callback lags behind. It holds over two
    // seconds of HID messages at one a millisecond, the fastest a link
    // brings them, and so everything one bounded exchange meets.
    static constexpr int CAPACITY = 128 * 1024;

    // Keeps length bytes: one piece when they fit a pen message
    // (MAX_PEN_MESSAGE), else several.
    void Keep(const uint8_t* data, int length);
    // Moves the oldest piece into destination (room for MAX_PEN_MESSAGE
    // bytes); its length, 0 when nothing is kept.
    int Take(uint8_t* destination);
    bool Empty() const { return used == 0; }
    // Bytes that gave way to newer ones since the backlog was made.
    uint64_t DroppedBytes() const { return dropped_bytes; }

private:
    // Each piece is a length byte followed by its bytes, in a ring.
    uint8_t ring[CAPACITY] = {};
    int head = 0;
    int used = 0;
    uint64_t dropped_bytes = 0;

    void KeepPiece(const uint8_t* data, int length);
    void DropOldestPiece();
    void CopyOut(uint8_t* destination, int count);
};

}  // namespace tavro
