#pragma once

// Opening and closing the link to the pad, with the reason for a failure in
// words.

#include <string>

#include "command_line.h"
#include "driver_library.h"

namespace tavro_tool {

// The --link option: "RS232" (the default) or "USBHID".
bool LinkOption(const CommandOptions& options, std::string& link, std::string& error);

// Opens the link ("RS232" or "USBHID"); false and a message in error when
// that fails.
bool OpenPadLink(const DriverLibrary& driver, const std::string& link, std::string& error);

// Closes the link when it goes out of scope.
class PadLinkCloser {
public:
    explicit PadLinkCloser(const DriverLibrary& library) : driver(library) {}
    ~PadLinkCloser() { driver.Exports().pay_close(); }
    PadLinkCloser(const PadLinkCloser&) = delete;
    PadLinkCloser& operator=(const PadLinkCloser&) = delete;

private:
    const DriverLibrary& driver;
};

}  // namespace tavro_tool
