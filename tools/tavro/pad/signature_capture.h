#pragma once

// A whole capture: open the link, capture until the limits say stop, close
// the link.

#include <string>

#include "capture/capture_session.h"
#include "pad/driver_library.h"

namespace tavro_tool {

// False and a message in error when the link does not open or the driver
// ended the capture on its own (the pad refused it, or the link failed).
bool CaptureSignature(const DriverLibrary& driver, const std::string& link, const CaptureLimits& limits,
                      CaptureResult& result, std::string& error);

}  // namespace tavro_tool
