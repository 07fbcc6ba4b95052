#include "protocol/frame.h"

namespace tavro {

int BuildFrame(uint8_t* buffer, int payload_length) {
    uint8_t xor_check = 0;
    uint8_t sum_check = 0;
    // From the last byte down, so that moving the payload up never
    // overwrites a byte still to be moved.
    for (int i = payload_length - 1; i >= 0; --i) {
        const uint8_t byte = buffer[i];
        buffer[i + 3] = byte;
        xor_check = static_cast<uint8_t>(xor_check ^ byte);
        sum_check = static_cast<uint8_t>(sum_check + byte);
    }
    buffer[0] = FRAME_START;
    buffer[1] = static_cast<uint8_t>(payload_length & 0xFF);
    buffer[2] = static_cast<uint8_t>((payload_length >> 8) & 0xFF);
    buffer[payload_length + 3] = xor_check;
    buffer[payload_length + 4] = sum_check;
    buffer[payload_length + 5] = FRAME_END;
    return payload_length + FRAME_OVERHEAD;
}

}  // namespace tavro
