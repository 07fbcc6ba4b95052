#pragma once

// Hands pen data from the capturing thread to the polling Java thread: the
// driver's callback appends each block to a queue, getCaptureDataj takes the
// oldest.

#include "tavro_opos.h"

namespace bridge {

// The CaptureCallback given to Tavro_StartCapture.
void TAVRO_CALL BridgeCaptureCallback(const uint8_t* data, int32_t count, int32_t user_value);

// Empties the queue and zeroes the count of dropped pen data.
void ClearCaptureQueue();

}  // namespace bridge
