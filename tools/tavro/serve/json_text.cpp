/*
 * Turns raw bytes into text that fits in a JSON message, either as an escaped string or as base64.
 * JsonString walks its input one UTF-8 sequence at a time and lets Utf8SequenceLength decide
 * whether to copy, escape or replace, while Base64 takes three bytes at a time and accepts any
 * value. Base64 adds no quotes, so its caller has to. Neither keeps state between calls.
 */
#include "serve/json_text.h"

#include <cstdint>
#include <cstdio>

namespace tavro_serve {
namespace {

constexpr const char* REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";
constexpr const char* BASE64_DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The length of the valid UTF-8 sequence at text[at], or 0 when there is
// none (a stray byte, an overlong form, a surrogate, past U+10FFFF).
size_t Utf8SequenceLength(const std::string& text, size_t at) {
    const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte has a narrower range after some leads: E0 80 would be an overlong form
        // and ED A0 the start of a surrogate, so both give 0.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test comes first, so a sequence cut off by the end of the text is refused before
    // its later bytes are read.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            json += REPLACEMENT_CHARACTER;
            // Skips one byte only, so a good character after a broken lead survives: C3 41 becomes
            // U+FFFD and then "A".
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<uint8_t>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            json += escaped;
        } else {
            json.append(text, at, length);
        }
        at += length;
    }
    return json + "\"";
}

std::string Base64(const std::string& bytes) {
    std::string text;
    // Rounds up to whole groups of three: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const size_t left = bytes.size() - at;
        uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 16;
        if (left > 1) {
            group |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
        }
        if (left > 2) {
            group |= static_cast<uint8_t>(bytes[at + 2]);
        }
        text += BASE64_DIGITS[(group >> 18) & 63];
        text += BASE64_DIGITS[(group >> 12) & 63];
        // Missing bytes count as zero bits and are marked by padding: the single byte 4D gives
        // "TQ==".
        text += left > 1 ? BASE64_DIGITS[(group >> 6) & 63] : '=';
        text += left > 2 ? BASE64_DIGITS[group & 63] : '=';
    }
    return text;
}

}  // namespace tavro_serve
