#pragma once

#include <chrono>
#include <cstdint>

namespace tavro {

// Pause before every command exchange, so a running capture loop stops reading.
inline constexpr std::chrono::milliseconds COMMAND_PAUSE{100};
// Pause on the serial link between writing a command and reading its reply.
inline constexpr std::chrono::milliseconds SERIAL_REPLY_PAUSE{300};
// Pause on the serial link in the open handshake.
inline constexpr std::chrono::milliseconds SERIAL_HANDSHAKE_PAUSE{100};
// Wait for each input report of a reply on the HID link.
inline constexpr int HID_REPLY_TIMEOUT_MS = 512;

// Frames the payload in CommandFrame and exchanges it over the open link
// into reply (REPLY_BUFFER_SIZE bytes). Returns the reply length; -1 for a
// failed serial read, 0 when nothing arrived or the link could not be had.
int ExchangeCommand(const uint8_t* payload, int payload_length, uint8_t* reply);

}  // namespace tavro
