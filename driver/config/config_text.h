#pragma once

// The configuration file's text as the XML parser takes it: UTF-8, with or
// without its byte order mark, as it is; UTF-16 with a byte order mark
// (what Windows Notepad saves as "Unicode"), little- or big-endian, turned
// into UTF-8.

#include <string>

namespace tavro {

// False when text claims UTF-16 by its mark but is not well-formed UTF-16
// (an odd number of bytes, a surrogate without its pair); text is then
// unchanged.
bool ConfigTextAsUtf8(std::string& text);

// What stands out in the encoding of a file's raw text, as the end of a
// sentence that begins with its path: UTF-16 that is not well-formed, zero
// bytes (UTF-16 or UTF-32 without a mark), an encoding declared that the
// reader does not convert; "" when nothing does. The reader uses it only
// for a file that did not load.
std::string ConfigEncodingProblem(const std::string& text);

}  // namespace tavro
