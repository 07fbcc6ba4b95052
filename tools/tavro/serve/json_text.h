#pragma once

// Pieces of JSON text for the messages the service sends.

#include <string>

namespace tavro_serve {

// text as a JSON string, quotes included; bytes that are not valid UTF-8
// become U+FFFD, so the result is always valid JSON.
std::string JsonString(const std::string& text);

// The bytes in base64, for binary data inside a JSON string.
std::string Base64(const std::string& bytes);

}  // namespace tavro_serve
