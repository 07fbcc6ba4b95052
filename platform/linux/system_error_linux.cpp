#include <cerrno>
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

}  // namespace platform
