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

// The system's words for a read or write that a backend reports as Failed,
// which a failed IoResult cannot carry. Kept per thread, without allocating
// (a capture's reads must not allocate).
struct IoFailureText {
    char text[160];
};
// Notes the failure of the calling thread's read or write: code is an errno
// or GetLastError value, 0 for a device that hung up.
void NoteIoFailure(int code);
// What the calling thread's last noted failure said ("" when none was noted
// since the last call), and forgets it.
IoFailureText TakeIoFailure();

}  // namespace platform
