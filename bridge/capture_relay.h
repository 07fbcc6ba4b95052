#pragma once

// Hands pen data from the capturing thread to the polling Java thread: the
// driver's callback keeps the latest block, getCaptureDataj takes it.

#include "tavro_opos.h"

namespace bridge {

// The CaptureCallback given to Tavro_StartCapture.
void TAVRO_CALL BridgeCaptureCallback(const uint8_t* data, int32_t count, int32_t user_value);

}  // namespace bridge
