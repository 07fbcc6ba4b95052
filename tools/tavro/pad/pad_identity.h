#pragma once

// What the capture record says of the pad and the driver: the link, the
// pad's version text, the ids or port and baud rate the configuration
// names, the loaded driver's version.

#include <optional>
#include <string>

#include "capture/capture_session.h"
#include "ink/captured_signature.h"
#include "pad/driver_library.h"
#include "record/capture_record.h"

namespace tavro_tool {

// The link's settings come from the configuration beside the driver, the
// one the driver read; they are left out when it cannot be read.
tavro_record::DeviceIdentity PadIdentity(const DriverLibrary& driver, const std::string& link,
                                         const std::optional<std::string>& version_text);

// The version in the loaded library's real file name (libTavro_OPOS.so.1.0.0
// gives 1.0.0), else the version tavro was built with.
std::string DriverVersion(const DriverLibrary& driver);

// The capture's strokes and its record, sealed but not yet bound or signed.
CapturedSignature SignatureOfCapture(const DriverLibrary& driver, const std::string& link, const CaptureResult& result);

}  // namespace tavro_tool
