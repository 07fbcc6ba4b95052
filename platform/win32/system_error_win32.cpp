/*
 * Turns Windows error codes into one line of text, either returned as a string or noted in a
 * per-thread record that the next take on that thread copies out and empties.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/system_error.h"

namespace platform {

// On an English system code 5 reads "Access is denied." with a line break, and comes out as
// "Access is denied (error 5)".
std::string SystemErrorText(int code) {
    char buffer[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
    // The system's text ends in a line break and often a full stop.
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == '.')) {
        --length;
    }
    const std::string text = length > 0 ? std::string(buffer, length) : "unknown error";
    return text + " (error " + std::to_string(code) + ")";
}

std::string LastSystemErrorText() { return SystemErrorText(static_cast<int>(GetLastError())); }

namespace {

thread_local IoFailureText last_io_failure = {};

}  // namespace

// Works in fixed buffers and builds no std::string; a second note on the same thread replaces the
// first.
void NoteIoFailure(int code) {
    IoFailureText& noted = last_io_failure;
    char buffer[128];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == '.')) {
        --length;
    }
    // The length leaves out the terminator, so it is at most 127 here and the index stays inside
    // the buffer.
    buffer[length] = '\0';
    std::snprintf(noted.text, sizeof noted.text, "%s (error %d)", length > 0 ? buffer : "unknown error", code);
}

IoFailureText TakeIoFailure() {
    const IoFailureText taken = last_io_failure;
    // Without a new note, the next take on this thread gets an empty text.
    last_io_failure.text[0] = '\0';
    return taken;
}

}  // namespace platform
