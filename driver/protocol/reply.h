#pragma once

#include <cstdint>

#include "protocol/frame.h"
#include "tavro_opos.h"

namespace tavro {

inline constexpr uint8_t REPLY_ACK = 0x06;
// A reply's payload: its status byte (the acknowledgement, or a refusal's
// first byte), then the refusal's code or the accepted reply's data.
inline constexpr int REPLY_STATUS_OFFSET = FRAME_PAYLOAD_OFFSET;
inline constexpr int REPLY_DATA_OFFSET = REPLY_STATUS_OFFSET + 1;

// True when count exceeds threshold, the status byte arrived and is the
// acknowledgement. Nothing else of the reply is checked.
bool ReplyAccepted(const uint8_t* reply, int count, int threshold);

// The result code for a refused or failed reply, from the byte behind its
// status; RESULT_FAILURE when that has not arrived or is no known refusal.
TavroResultCode MapDeviceStatus(const uint8_t* reply, int count);

// For an accepted reply to the version request, copies the text between the
// status byte and the three closing bytes into version_text (no terminating
// zero) and its length into version_length. False, touching neither, for a
// reply that is not accepted.
bool CopyVersionText(const uint8_t* reply, int count, uint8_t* version_text, int32_t* version_length);

}  // namespace tavro
