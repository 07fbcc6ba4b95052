#include "protocol/frame.h"

namespace tavro {

int CheckFrameAt(const uint8_t* data, int available, int longest_frame, int& missing) {
    if (available < FRAME_PAYLOAD_OFFSET) {
        missing = SHORTEST_REPLY_FRAME - available;
        return -1;
    }
    const int payload_length = FramePayloadLength(data);
    const int frame_length = payload_length + FRAME_OVERHEAD;
    if (frame_length > longest_frame) {
        return 0;
    }
    if (available < frame_length) {
        missing = frame_length - available;
        return -1;
    }
    uint8_t xor_check = 0;
    uint8_t sum_check = 0;
    const uint8_t* payload = data + FRAME_PAYLOAD_OFFSET;
    for (int i = 0; i < payload_length; ++i) {
        xor_check = static_cast<uint8_t>(xor_check ^ payload[i]);
        sum_check = static_cast<uint8_t>(sum_check + payload[i]);
    }
    const uint8_t* trailer = payload + payload_length;
    const bool well_formed = trailer[0] == xor_check && trailer[1] == sum_check && trailer[2] == FRAME_END;
    return well_formed ? frame_length : 0;
}

int BuildFrame(uint8_t* buffer, int payload_length) {
    uint8_t xor_check = 0;
    uint8_t sum_check = 0;
    // From the last byte down, so that moving the payload up never
    // overwrites a byte still to be moved.
    for (int i = payload_length - 1; i >= 0; --i) {
        const uint8_t byte = buffer[i];
        buffer[FRAME_PAYLOAD_OFFSET + i] = byte;
        xor_check = static_cast<uint8_t>(xor_check ^ byte);
        sum_check = static_cast<uint8_t>(sum_check + byte);
    }
    buffer[0] = FRAME_START;
    buffer[FRAME_LENGTH_OFFSET] = static_cast<uint8_t>(payload_length & 0xFF);
    buffer[FRAME_LENGTH_OFFSET + 1] = static_cast<uint8_t>((payload_length >> 8) & 0xFF);
    uint8_t* trailer = buffer + FRAME_PAYLOAD_OFFSET + payload_length;
    trailer[0] = xor_check;
    trailer[1] = sum_check;
    trailer[2] = FRAME_END;
    return payload_length + FRAME_OVERHEAD;
}

FrameSearch FindFrame(const uint8_t* data, int length, int longest_frame) {
    FrameSearch incomplete{length, 0, SHORTEST_REPLY_FRAME};
    bool incomplete_found = false;
    for (int start = 0; start < length; ++start) {
        if (data[start] != FRAME_START) {
            continue;
        }
        int missing = 0;
        const int frame_length = CheckFrameAt(data + start, length - start, longest_frame, missing);
        if (frame_length > 0) {
            return {start, frame_length, 0};
        }
        if (frame_length < 0 && !incomplete_found) {
            incomplete = {start, 0, missing};
            incomplete_found = true;
        }
    }
    return incomplete;
}

bool IsFrameMessage(const uint8_t* message, int length) {
    if (length < FRAME_OVERHEAD || message[0] != FRAME_START) {
        return false;
    }
    return FramePayloadLength(message) + FRAME_OVERHEAD == length && message[length - 1] == FRAME_END;
}

bool IsWellFormedFrameMessage(const uint8_t* message, int length) {
    // Its start byte, length and end byte first: pen messages fail there at
    // once, before the check bytes are summed.
    if (!IsFrameMessage(message, length)) {
        return false;
    }
    const FrameSearch search = FindFrame(message, length, length);
    return search.start == 0 && search.length == length;
}

}  // namespace tavro
