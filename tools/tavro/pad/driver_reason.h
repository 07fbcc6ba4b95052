#pragma once

// The driver's own reason for a failure (Tavro_GetFailureReason), shown
// after the tool's message: "<code>: <sentence>", where the code is one of
// the driver's stable words (config_missing, port_busy, ...).

#include <cstdint>
#include <string>

#include "pad/driver_library.h"

namespace tavro_tool {

// message, then on a line of its own the driver's reason for the last
// failure of export_id; message alone when the driver keeps none.
std::string WithDriverReason(const std::string& message, const DriverLibrary& driver, int32_t export_id);

// Why the driver does not open link, in its own words: the link is opened
// and, should it open after all, closed again at once; "" when it opened
// or the driver keeps no reason.
std::string ReasonLinkDoesNotOpen(const DriverLibrary& driver, const std::string& link);

// Prints "tavro: the driver does not open LINK: <reason>" on stderr when the
// library path chooses (as --driver does) loads and does not open link.
void PrintWhyLinkDoesNotOpen(const std::string& library_path, const std::string& link);

}  // namespace tavro_tool
