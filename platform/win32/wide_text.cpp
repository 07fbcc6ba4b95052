/*
 * Converts text between UTF-16 and UTF-8 in two passes: one Windows call measures the result, a
 * second fills a buffer of exactly that size. Malformed input is refused rather than patched with
 * replacement characters.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace platform {

std::string Utf8Of(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    // The length is passed explicitly, so size counts no terminator.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size <= 0 || WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         text.data(), size, nullptr, nullptr) != size) {
        return {};
    }
    return text;
}

bool WideOf(const std::string& text, std::wstring& wide) {
    wide.clear();
    // MultiByteToWideChar fails on a zero length, so empty text has to succeed before the call.
    if (text.empty()) {
        return true;
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) {
        return false;
    }
    wide.resize(static_cast<size_t>(size));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(),
                               size) == size;
}

}  // namespace platform
