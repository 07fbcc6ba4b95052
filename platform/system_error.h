#pragma once

// The operating system's words for an error, for the reasons the driver
// gives: errno's text on Linux, FormatMessage's on Windows.

#include <string>

namespace platform {

// The text of error code (an errno value, or a GetLastError value), with
// its number: "Permission denied (errno 13)".
std::string SystemErrorText(int code);
// The text of the calling thread's last error (errno, GetLastError).
std::string LastSystemErrorText();

}  // namespace platform
