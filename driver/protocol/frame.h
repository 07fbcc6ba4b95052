#pragma once

#include <cstddef>
#include <cstdint>

namespace tavro {

// A frame: start byte, payload length (low byte, high byte), payload, then
// the XOR and the sum of the payload and the end byte.
inline constexpr int FRAME_LENGTH_OFFSET = 1;
inline constexpr int FRAME_PAYLOAD_OFFSET = 3;
inline constexpr int FRAME_TRAILER_SIZE = 3;
// Bytes a frame adds around its payload.
inline constexpr int FRAME_OVERHEAD = FRAME_PAYLOAD_OFFSET + FRAME_TRAILER_SIZE;

inline constexpr uint8_t FRAME_START = 0x02;
inline constexpr uint8_t FRAME_END = 0x03;
// The shortest reply: a frame around a status byte.
inline constexpr int SHORTEST_REPLY_FRAME = FRAME_OVERHEAD + 1;

// The payload length that a frame's length field gives.
inline int FramePayloadLength(const uint8_t* frame) {
    return frame[FRAME_LENGTH_OFFSET] | (frame[FRAME_LENGTH_OFFSET + 1] << 8);
}

// Where the first well-formed frame (start byte, length, payload, both check
// bytes and end byte agreeing) lies in a run of bytes.
struct FrameSearch {
    // Offset of the frame; when none is complete, of the earliest start
    // byte that may still begin one; the run's length when there is none.
    int start;
    // Length of the frame found; 0 when none is complete.
    int length;
    // When none is complete: how many more bytes the earliest possible
    // frame needs at least.
    int missing;
};

// Frames the payload that stands in the first payload_length bytes of buffer,
// in place and in one pass: the payload moves three bytes up, the check bytes
// (XOR and sum modulo 256 of the payload) follow it. buffer must have room
// for payload_length + FRAME_OVERHEAD bytes. Returns the frame length.
int BuildFrame(uint8_t* buffer, int payload_length);

// For a start byte at data[0]: the length of the well-formed frame of at
// most longest_frame bytes that it begins, when all of it is there; 0 when
// it begins none; -1 when more bytes may make one, with the bytes it needs
// at least in missing.
int CheckFrameAt(const uint8_t* data, int available, int longest_frame, int& missing);

// Looks for the first well-formed frame of at most longest_frame bytes in
// data.
FrameSearch FindFrame(const uint8_t* data, int length, int longest_frame);

// Whether a message is one frame as its start byte, length field and end
// byte tell: how a HID message is known for a reply. Its check bytes are
// not examined.
bool IsFrameMessage(const uint8_t* message, int length);

// Whether a message is one well-formed frame, check bytes included: a reply
// that came too late, among pen data.
bool IsWellFormedFrameMessage(const uint8_t* message, int length);

}  // namespace tavro
