#pragma once

// Bytes as a reason shows them: the first MAX_SHOWN_BYTES in hex, "..."
// when more came. Made without allocating.

#include <cstdint>

namespace tavro {

inline constexpr int MAX_SHOWN_BYTES = 16;

struct ByteText {
    ByteText(const uint8_t* bytes, int count);
    // "02 0A 00 06 ..." zero-terminated.
    char text[MAX_SHOWN_BYTES * 3 + 4];
};

}  // namespace tavro
