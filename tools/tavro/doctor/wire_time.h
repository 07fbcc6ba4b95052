#pragma once

// How long a command should take on the link, from its frames' sizes: on
// the serial line each byte's start, data, parity and stop bits at the baud
// rate, the quiet after the reply by which the driver tells it has ended,
// and the 300 ms the driver keeps between command frames; on USB HID one
// report interval (1 ms) for the command and one for the reply.

#include <chrono>
#include <optional>
#include <string>

#include "config/interface_config.h"

namespace tavro_tool {

// A command frame: 3 payload bytes and the frame's 6.
inline constexpr int COMMAND_FRAME_BYTES = 9;
// A reply frame's bytes: its 6, the status byte and the data.
inline constexpr int ReplyFrameBytes(int data_bytes) { return 7 + data_bytes; }
inline constexpr std::chrono::milliseconds SERIAL_COMMAND_SPACING{300};
// The pad may take this long to answer; a reply later than that comes
// close to the end of the driver's window for it.
inline constexpr std::chrono::milliseconds PAD_ANSWER_TIME{300};

struct WireTime {
    std::chrono::microseconds expected{0};
    std::string explanation;  // "3.1 ms for 9 + 23 bytes at 115200 baud"
};

// serial is nothing for USB HID. spacing is what is left of the 300 ms
// since the command before (serial only).
WireTime ExpectedExchangeTime(const std::optional<tavro::Rs232Settings>& serial, int reply_bytes,
                              std::chrono::microseconds spacing);

// "12.3 ms".
std::string MillisecondsText(std::chrono::microseconds time);

}  // namespace tavro_tool
