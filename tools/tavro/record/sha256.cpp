/*
 * Computes SHA-256 over a string or a file and gives it as hexadecimal text; a file is read whole
 * into memory before it is hashed, so its size counts against memory.
 */
#include "record/sha256.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tavro_record {

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, and always two digits a byte: 0x0A gives "0a", so the 32 bytes of a
        // digest make 64 characters.
        hex += DIGITS[digest[i] >> 4];
        hex += DIGITS[digest[i] & 0x0F];
    }
    return hex;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    // Binary mode keeps line ends as they are; translated ones, as on Windows, would change the
    // hash.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool FileSha256Hex(const std::string& path, std::string& hex, std::string& error) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error)) {
        return false;
    }
    hex = Sha256Hex(bytes);
    return true;
}

}  // namespace tavro_record
