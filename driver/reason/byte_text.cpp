#include "reason/byte_text.h"

#include <cstdio>

namespace tavro {

ByteText::ByteText(const uint8_t* bytes, int count) {
    int used = 0;
    text[0] = '\0';
    for (int i = 0; i < count && i < MAX_SHOWN_BYTES; ++i) {
        used +=
            std::snprintf(text + used, sizeof text - static_cast<size_t>(used), i == 0 ? "%02X" : " %02X", bytes[i]);
    }
    if (count > MAX_SHOWN_BYTES) {
        std::snprintf(text + used, sizeof text - static_cast<size_t>(used), " ...");
    }
}

}  // namespace tavro
