#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system_error.h"

namespace platform {

std::string SystemErrorText(int code) {
    char buffer[128];
    // GNU strerror_r returns the text, which may or may not be in buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return std::string(text) + " (errno " + std::to_string(code) + ")";
}

std::string LastSystemErrorText() { return SystemErrorText(errno); }

namespace {

thread_local IoFailureText last_io_failure = {};

}  // namespace

void NoteIoFailure(int code) {
    IoFailureText& noted = last_io_failure;
    if (code == 0) {
        std::snprintf(noted.text, sizeof noted.text, "the device hung up or reported an error");
        return;
    }
    char buffer[128];
    std::snprintf(noted.text, sizeof noted.text, "%s (errno %d)", strerror_r(code, buffer, sizeof buffer), code);
}

IoFailureText TakeIoFailure() {
    const IoFailureText taken = last_io_failure;
    last_io_failure.text[0] = '\0';
    return taken;
}

}  // namespace platform
