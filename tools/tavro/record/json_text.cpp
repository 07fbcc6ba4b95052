/*
 * Turns text and raw bytes into quoted JSON strings, and times into JSON numbers. JsonText keeps
 * valid multi-byte UTF-8 as it is, while JsonBytes maps each byte to the code point of the same
 * value. BytesFromJson undoes the latter once a JSON reader has removed the quotes and resolved
 * the escapes.
 */
#include "record/json_text.h"

#include <cmath>
#include <cstdio>

namespace tavro_record {
namespace {

std::string Escaped(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", byte);
    return text;
}

// The length of the UTF-8 sequence that starts at text[at], 0 when none
// does (a stray continuation byte, a truncated or overlong sequence).
size_t Utf8Length(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // 0xC0 and 0xC1 could only start overlong forms, and leads from 0xF5 up would pass U+10FFFF,
    // so they count as no sequence.
    const size_t length = lead < 0x80                   ? 1
                          : lead >= 0xC2 && lead < 0xE0 ? 2
                          : lead >= 0xE0 && lead < 0xF0 ? 3
                          : lead >= 0xF0 && lead < 0xF5 ? 4
                                                        : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // The second byte settles what the lead cannot: E0 80 is overlong, ED A0 begins a surrogate
    // and F4 90 lies above U+10FFFF.
    const bool overlong = (lead == 0xE0 && byte(at + 1) < 0xA0) || (lead == 0xF0 && byte(at + 1) < 0x90);
    const bool surrogate = lead == 0xED && byte(at + 1) >= 0xA0;
    const bool too_high = lead == 0xF4 && byte(at + 1) >= 0x90;
    return overlong || surrogate || too_high ? 0 : length;
}

std::string EscapedAscii(unsigned char byte) {
    if (byte == '"' || byte == '\\') {
        return std::string("\\") + static_cast<char>(byte);
    }
    return byte < 0x20 || byte == 0x7F ? Escaped(byte) : std::string(1, static_cast<char>(byte));
}

}  // namespace

std::string JsonText(const std::string& text) {
    std::string json = "\"";
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8Length(text, at);
        if (length == 1) {
            json += EscapedAscii(static_cast<unsigned char>(text[at]));
        } else if (length > 1) {
            json += text.substr(at, length);
        } else {
            json += Escaped(static_cast<unsigned char>(text[at]));
        }
        // A byte that starts no sequence is skipped alone; adding its length of 0 would loop
        // forever.
        at += length == 0 ? 1 : length;
    }
    return json + "\"";
}

std::string JsonBytes(const std::string& bytes) {
    std::string json = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        json += byte < 0x80 ? EscapedAscii(byte) : Escaped(byte);
    }
    return json + "\"";
}

bool BytesFromJson(const std::string& utf8, std::string& bytes) {
    bytes.clear();
    for (size_t at = 0; at < utf8.size(); ++at) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        if (lead < 0x80) {
            bytes += static_cast<char>(lead);
        } else if ((lead == 0xC2 || lead == 0xC3) && at + 1 < utf8.size()) {
            // C2 and C3 lead just U+0080 to U+00FF, the range of one byte: C3 A9 gives (3 << 6) |
            // 0x29 = 0xE9. Higher characters stand for no byte and end in false.
            bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(utf8[++at]) & 0x3F));
        } else {
            return false;
        }
    }
    return true;
}

std::string JsonMs(double ms) {
    char text[32];
    // Three decimals are always written: 5.5 gives 5.500 and 12.34567 gives 12.346.
    std::snprintf(text, sizeof text, "%.3f", std::round(ms * 1000.0) / 1000.0);
    return text;
}

}  // namespace tavro_record
