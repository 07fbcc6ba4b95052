/*
 * Walks the text and copies what is printable, escaping the rest. ShownSequenceLength decodes one
 * UTF-8 character and decides whether it may pass; a refused lead byte is escaped alone and the
 * walk resumes at the next byte.
 */
#include "cli/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace tavro_tool {
namespace {

constexpr char32_t FIRST_SHOWN_NON_ASCII = 0xA0;
constexpr char32_t LAST_CODE_POINT = 0x10FFFF;

// The length of the well-formed UTF-8 sequence at text[at] of a character
// that may be shown, or 0.
size_t ShownSequenceLength(const std::string& text, size_t at) {
    const auto lead = static_cast<uint8_t>(text[at]);
    size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    // The smallest code that needs each length, indexed by length; E0 80 AF decodes to 0x2F, below
    // 0x800, and is refused as overlong.
    const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = code >= 0xD800 && code < 0xE000;
    if (code < shortest[length] || code < FIRST_SHOWN_NON_ASCII || code > LAST_CODE_POINT || surrogate) {
        return 0;
    }
    return length;
}

std::string Escaped(uint8_t byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    return escaped;
}

}  // namespace

std::string PrintableText(const std::string& text, size_t max_bytes) {
    // Counts input bytes; an escaped byte becomes four characters, so the output can be longer.
    const size_t shown = text.size() < max_bytes ? text.size() : max_bytes;
    std::string printable;
    for (size_t at = 0; at < shown;) {
        const auto byte = static_cast<uint8_t>(text[at]);
        if (byte == '\\') {
            printable += "\\\\";
            ++at;
        } else if (byte >= 0x20 && byte < 0x7F) {
            printable += static_cast<char>(byte);
            ++at;
        } else if (const size_t length = ShownSequenceLength(text, at); length > 0 && at + length <= shown) {
            // A character cut by the limit does not come here; its bytes are escaped one by one.
            printable.append(text, at, length);
            at += length;
        } else {
            printable += Escaped(byte);
            ++at;
        }
    }
    return shown < text.size() ? printable + "..." : printable;
}

}  // namespace tavro_tool
