#pragma once

// SHA-256 (OpenSSL's libcrypto), as lower-case hexadecimal.

#include <string>

namespace tavro_record {

std::string Sha256Hex(const std::string& bytes);

// The SHA-256 of the file's bytes; false and a message when it cannot be read.
bool FileSha256Hex(const std::string& path, std::string& hex, std::string& error);

// The file's bytes; false and a message when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

}  // namespace tavro_record
