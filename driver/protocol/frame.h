#pragma once

#include <cstddef>
#include <cstdint>

namespace tavro {

// Bytes a frame adds around its payload: start byte, two length bytes,
// XOR byte, sum byte, end byte.
inline constexpr int FRAME_OVERHEAD = 6;

inline constexpr uint8_t FRAME_START = 0x02;
inline constexpr uint8_t FRAME_END = 0x03;

// Frames the payload that stands in the first payload_length bytes of buffer,
// in place and in one pass: the payload moves three bytes up, the check bytes
// (XOR and sum modulo 256 of the payload) follow it. buffer must have room
// for payload_length + FRAME_OVERHEAD bytes. Returns the frame length.
int BuildFrame(uint8_t* buffer, int payload_length);

}  // namespace tavro
