#include "config/config_text.h"

#include <cstdint>
#include <string_view>

namespace tavro {

namespace {

constexpr char32_t HIGH_SURROGATE_FIRST = 0xD800;
constexpr char32_t LOW_SURROGATE_FIRST = 0xDC00;
constexpr char32_t SURROGATE_END = 0xE000;

void AppendUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The UTF-16 units after the two bytes of the mark, in UTF-8.
bool Utf16AsUtf8(const std::string& text, bool big_endian, std::string& out) {
    if (text.size() % 2 != 0) {
        return false;
    }
    const auto unit_at = [&](size_t index) {
        const auto first = static_cast<uint8_t>(text[index]);
        const auto second = static_cast<uint8_t>(text[index + 1]);
        return static_cast<char32_t>(big_endian ? (first << 8) | second : (second << 8) | first);
    };
    for (size_t index = 2; index < text.size(); index += 2) {
        char32_t code = unit_at(index);
        if (code >= LOW_SURROGATE_FIRST && code < SURROGATE_END) {
            return false;
        }
        if (code >= HIGH_SURROGATE_FIRST && code < LOW_SURROGATE_FIRST) {
            index += 2;
            const char32_t low = index < text.size() ? unit_at(index) : 0;
            if (low < LOW_SURROGATE_FIRST || low >= SURROGATE_END) {
                return false;
            }
            code = 0x10000 + ((code - HIGH_SURROGATE_FIRST) << 10) + (low - LOW_SURROGATE_FIRST);
        }
        AppendUtf8(code, out);
    }
    return true;
}

bool StartsWith(const std::string& text, std::string_view mark) { return text.compare(0, mark.size(), mark) == 0; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The encoding the XML declaration names, lower-case; "" for none.
std::string DeclaredEncoding(const std::string& text) {
    const size_t declaration_end = text.find("?>");
    if (!StartsWith(text, "<?xml") || declaration_end == std::string::npos) {
        return "";
    }
    const size_t name = text.find("encoding", 0);
    if (name == std::string::npos || name > declaration_end) {
        return "";
    }
    const size_t quote = text.find_first_of("\"'", name);
    if (quote == std::string::npos || quote > declaration_end) {
        return "";
    }
    const size_t closing = text.find(text[quote], quote + 1);
    if (closing == std::string::npos || closing > declaration_end) {
        return "";
    }
    std::string encoding = text.substr(quote + 1, closing - quote - 1);
    for (char& c : encoding) {
        c = LowerAscii(c);
    }
    return encoding;
}

}  // namespace

bool ConfigTextAsUtf8(std::string& text) {
    const bool little_endian = StartsWith(text, "\xFF\xFE");
    const bool big_endian = StartsWith(text, "\xFE\xFF");
    if (!little_endian && !big_endian) {
        return true;
    }
    std::string utf8;
    if (!Utf16AsUtf8(text, big_endian, utf8)) {
        return false;
    }
    text = std::move(utf8);
    return true;
}

std::string ConfigEncodingProblem(const std::string& text) {
    using namespace std::string_view_literals;
    if (StartsWith(text, "\xFF\xFE\0\0"sv) || StartsWith(text, "\0\0\xFE\xFF"sv)) {
        return "is marked as UTF-32, which the driver does not read; save it as UTF-8";
    }
    const bool little_endian = StartsWith(text, "\xFF\xFE");
    if (little_endian || StartsWith(text, "\xFE\xFF")) {
        std::string utf8;
        if (!Utf16AsUtf8(text, !little_endian, utf8)) {
            return std::string("is marked as UTF-16 (") + (little_endian ? "little" : "big") +
                   "-endian) but is not well-formed UTF-16: an odd number of bytes or a surrogate without its pair";
        }
        return "";
    }
    if (text.find('\0') != std::string::npos) {
        return "holds zero bytes: it looks like UTF-16 or UTF-32 without a byte order mark; save it as UTF-8";
    }
    const std::string declared = DeclaredEncoding(text);
    if (!declared.empty() && declared != "utf-8" && declared != "utf8") {
        return "declares the encoding \"" + declared + "\", which the driver does not convert; save it as UTF-8";
    }
    return "";
}

}  // namespace tavro
