#pragma once

#include <cstdint>

#include "tavro_opos.h"

namespace tavro {

inline constexpr uint8_t REPLY_ACK = 0x06;

// True when count exceeds threshold, at least four bytes arrived and reply
// byte 3 is the acknowledgement. Nothing else of the reply is checked.
bool ReplyAccepted(const uint8_t* reply, int count, int threshold);

// The result code for a refused or failed reply, from its byte 4;
// RESULT_FAILURE for fewer than five bytes or an unknown refusal byte.
TavroResultCode MapDeviceStatus(const uint8_t* reply, int count);

// For an accepted reply to the version request, copies the text between the
// status byte and the three closing bytes into version_text (no terminating
// zero) and its length into version_length. False, touching neither, for a
// reply that is not accepted.
bool CopyVersionText(const uint8_t* reply, int count, uint8_t* version_text, int32_t* version_length);

}  // namespace tavro
