#pragma once

// Case-insensitive comparison of ASCII text: port names and line-settings
// keywords are ASCII, and the locale must not change how they compare.

#include <cstddef>
#include <string_view>

namespace platform {

inline char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The same text but for the case of ASCII letters.
inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerCase(a[i]) != LowerCase(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace platform
