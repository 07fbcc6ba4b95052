#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "protocol/frame.h"

namespace tavro {

// The four command payloads the driver sends. None carries a caller's value.
inline constexpr std::array<uint8_t, 3> CMD_GET_VERSION = {0x78, 0x46, 0x01};
inline constexpr std::array<uint8_t, 11> CMD_START_CAPTURE = {0x7A, 0x46, 0x10, 0x04, 0x7A, 0x00,
                                                              0x00, 0x00, 0xFF, 0xFF, 0xFF};
inline constexpr std::array<uint8_t, 3> CMD_CLEAR_SIGNATURE = {0x7A, 0x46, 0x19};
inline constexpr std::array<uint8_t, 3> CMD_EXIT_CAPTURE = {0x7A, 0x46, 0x1F};

// The command a payload carries, in words.
inline const char* CommandName(std::span<const uint8_t> payload) {
    if (std::ranges::equal(payload, CMD_GET_VERSION)) {
        return "version request";
    }
    if (std::ranges::equal(payload, CMD_START_CAPTURE)) {
        return "capture start";
    }
    if (std::ranges::equal(payload, CMD_CLEAR_SIGNATURE)) {
        return "clear";
    }
    if (std::ranges::equal(payload, CMD_EXIT_CAPTURE)) {
        return "capture exit";
    }
    return "command";
}

// The longest frame the driver sends, around the longest of the payloads.
inline constexpr int LONGEST_COMMAND_FRAME =
    static_cast<int>(std::max(
        {CMD_GET_VERSION.size(), CMD_START_CAPTURE.size(), CMD_CLEAR_SIGNATURE.size(), CMD_EXIT_CAPTURE.size()})) +
    FRAME_OVERHEAD;

// Reply-length thresholds: a reply is accepted only when longer than these.
inline constexpr int VERSION_REPLY_THRESHOLD = 6;
inline constexpr int SIGNATURE_REPLY_THRESHOLD = 0;

// Capacity of every reply buffer but the serial open handshake's.
inline constexpr int REPLY_BUFFER_SIZE = 512;

}  // namespace tavro
