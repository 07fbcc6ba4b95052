/*
 * Stores length-prefixed pieces in a fixed ring, where used counts the length bytes too, so head +
 * used is the next write position; eviction and reading both advance head.
 */
#include "capture/pen_backlog.h"

#include <algorithm>

namespace tavro {

void PenBacklog::Keep(const uint8_t* data, int length) {
    for (int offset = 0; offset < length; offset += MAX_PEN_MESSAGE) {
        KeepPiece(data + offset, std::min(MAX_PEN_MESSAGE, length - offset));
    }
}

int PenBacklog::Take(uint8_t* destination) {
    if (used == 0) {
        return 0;
    }
    uint8_t length = 0;
    // Reading the length byte first leaves head on the piece's data, which the second copy then
    // consumes exactly.
    CopyOut(&length, 1);
    CopyOut(destination, length);
    return length;
}

void PenBacklog::KeepPiece(const uint8_t* data, int length) {
    // A 10-byte piece needs 11 free bytes, so several small old pieces may have to go.
    while (used + 1 + length > CAPACITY) {
        DropOldestPiece();
    }
    int at = (head + used) % CAPACITY;
    ring[at] = static_cast<uint8_t>(length);
    for (int i = 0; i < length; ++i) {
        at = (at + 1) % CAPACITY;
        ring[at] = data[i];
    }
    used += 1 + length;
}

void PenBacklog::DropOldestPiece() {
    const int length = ring[head];
    head = (head + 1 + length) % CAPACITY;
    used -= 1 + length;
    // The length byte frees room but is not pen data, so it is not counted.
    dropped_bytes += static_cast<uint64_t>(length);
}

void PenBacklog::CopyOut(uint8_t* destination, int count) {
    for (int i = 0; i < count; ++i) {
        destination[i] = ring[head];
        head = (head + 1) % CAPACITY;
    }
    used -= count;
}

}  // namespace tavro
