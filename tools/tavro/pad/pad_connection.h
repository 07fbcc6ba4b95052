#pragma once

// Opening and closing the driver's connection to the pad (Pay_Open and
// Pay_Close through the loaded library), with the reason for a failure in
// words.

#include <string>

#include "cli/command_line.h"
#include "pad/driver_library.h"

namespace tavro_tool {

// The --link option: "RS232" (the default) or "USBHID".
bool LinkOption(const CommandOptions& options, std::string& link, std::string& error);

// Opens the connection over the link ("RS232" or "USBHID"); false and a
// message in error when that fails.
bool OpenPadConnection(const DriverLibrary& driver, const std::string& link, std::string& error);

// Closes the connection when it goes out of scope.
class PadConnectionCloser {
public:
    explicit PadConnectionCloser(const DriverLibrary& library) : driver(library) {}
    ~PadConnectionCloser() { driver.Exports().pay_close(); }
    PadConnectionCloser(const PadConnectionCloser&) = delete;
    PadConnectionCloser& operator=(const PadConnectionCloser&) = delete;

private:
    const DriverLibrary& driver;
};

}  // namespace tavro_tool
