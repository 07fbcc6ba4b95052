// Arbitrary texts through the line-settings parser. Keys and values are
// case-insensitive, so the text in capitals must read the same; what it
// reads must be in range.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/linux/line_settings.h"

namespace {

bool SameSettings(const platform::LineSettings& a, const platform::LineSettings& b) {
    return a.baud_rate == b.baud_rate && a.parity == b.parity && a.data_bits == b.data_bits &&
           a.stop_bits == b.stop_bits;
}

// Changes only the letters a to z and keeps the length and every other byte, whatever the locale.
std::string InCapitals(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto settings = platform::ParseLineSettings(text);
    const auto in_capitals = platform::ParseLineSettings(InCapitals(text));
    // Comparing has_value first makes both dereferences valid: once settings holds a value,
    // in_capitals does too.
    if (settings.has_value() != in_capitals.has_value() || (settings && !SameSettings(*settings, *in_capitals))) {
        __builtin_trap();
    }
    // An absent field passes.
    if (settings && ((settings->baud_rate && *settings->baud_rate == 0) ||
                     (settings->data_bits && (*settings->data_bits < 5 || *settings->data_bits > 8)))) {
        __builtin_trap();
    }
    return 0;
}
