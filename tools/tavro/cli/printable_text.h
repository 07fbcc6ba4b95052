#pragma once

// Text from outside (a device's name from sysfs) made safe to print on a
// terminal: nothing in it can move the cursor, retitle the window or clear
// the screen, and its length is bounded.

#include <cstddef>
#include <string>

namespace tavro_tool {

// Printable ASCII and well-formed UTF-8 of characters from U+00A0 up stay
// as they are; every other byte (control characters, DEL, C1 controls,
// broken UTF-8) is shown as \xNN and a backslash as \\. Past max_bytes of
// the text the rest is left out and "..." says so.
std::string PrintableText(const std::string& text, size_t max_bytes);

}  // namespace tavro_tool
