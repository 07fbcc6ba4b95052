#pragma once

// The reasons of a command that got no accepted reply: how its exchange
// ended, and what the reply that came says.

#include <cstdint>

#include "platform/io_result.h"

namespace tavro {

// The command of the open's handshake, in words.
inline constexpr const char* HANDSHAKE_COMMAND = "version request of the open's handshake";

// Notes why the exchange of command gave no reply: it timed out with
// nothing, a close cut it short, or the device failed.
void NoteExchangeEnd(const char* command, platform::IoStatus status, int count);
// Notes why the reply of count bytes to command was not accepted: the pad's
// refusal, bytes too few to be a reply, or bytes that are no frame at all
// (on a serial line of baud_rate; 0 for the HID link).
void NoteReplyNotAccepted(const char* command, const uint8_t* reply, int count, int32_t baud_rate);

}  // namespace tavro
