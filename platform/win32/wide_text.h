#pragma once

// Text between UTF-8, in which the portable code keeps it, and UTF-16, in
// which Windows' wide calls take it.

#include <string>

namespace platform {

// "" when the text is not valid UTF-16.
std::string Utf8Of(const std::wstring& wide);
// False when the text is not valid UTF-8.
bool WideOf(const std::string& text, std::wstring& wide);

}  // namespace platform
