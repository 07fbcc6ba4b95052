#pragma once

// Hands pen data from the capturing thread to the polling Java thread: the
// driver's callback appends each block to a queue with the time it arrived,
// getCaptureDataj and getTimedCaptureDataj take the oldest.

#include <cstdint>

#include "tavro_opos.h"

namespace bridge {

// The CaptureCallback given to Tavro_StartCapture.
void TAVRO_CALL BridgeCaptureCallback(const uint8_t* data, int32_t count, int32_t user_value);

// Empties the queue and zeroes the count of dropped pen data.
void ClearCaptureQueue();

// Lives as long as one startCapturej. The first of them to run marks the
// capture's start on the monotonic clock, from which the callback counts
// each block's receive time; a start that finds a capture running (and
// that the driver refuses) leaves the running capture's start as it is.
class CaptureTiming {
public:
    CaptureTiming();
    ~CaptureTiming();
    CaptureTiming(const CaptureTiming&) = delete;
    CaptureTiming& operator=(const CaptureTiming&) = delete;
};

}  // namespace bridge
