#pragma once

// The pieces of JSON text the record writer is made of, written one way
// only, so that the same values always give the same bytes.

#include <string>

namespace tavro_record {

// text (UTF-8) as a JSON string, quotes included: '"', '\' and control
// characters escaped, the rest as it is. Bytes that are not UTF-8 are
// escaped as \u00XX, one per byte, as in JsonBytes.
std::string JsonText(const std::string& text);

// Bytes of any value as a JSON string in which each byte is the character
// of the same number: printable ASCII as it is, every other byte \u00XX.
std::string JsonBytes(const std::string& bytes);

// The string's characters back as bytes: false when one is above U+00FF.
bool BytesFromJson(const std::string& utf8, std::string& bytes);

// ms with three decimals (to the microsecond): "12.345".
std::string JsonMs(double ms);

}  // namespace tavro_record
