#pragma once

// Reading a whole file of a known size, the same on every system: only the
// call that reads a chunk differs, and the caller passes it in.

#include <cstddef>
#include <string>
#include <utility>

#include "platform/module.h"

namespace platform {

// A read_chunk(buffer, count) gives the number of bytes it read, 0 at the
// end of the file, or a negative number when the read failed. A refusal
// names its cause in *refusal, when given.
//
// size is the file's size as the system gave it when the file was opened. A
// file larger than max_bytes, or one that grows while it is read, is
// refused; one that shrinks gives what was there.
template <typename ReadChunk>
FileRead ReadFileOfSize(unsigned long long size, size_t max_bytes, ReadChunk read_chunk, std::string& content,
                        std::string* refusal = nullptr) {
    const auto refuse = [refusal](const std::string& why) {
        if (refusal != nullptr) {
            *refusal = why;
        }
        return FileRead::Refused;
    };
    if (size > max_bytes) {
        return refuse("larger than " + std::to_string(max_bytes) + " bytes");
    }
    // One byte more than the size, to see a file that grew since.
    const auto size_now = static_cast<size_t>(size);
    std::string text(size_now + 1, '\0');
    size_t gathered = 0;
    while (gathered < text.size()) {
        const long long n = read_chunk(text.data() + gathered, text.size() - gathered);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            return refuse("a read failed");
        }
        gathered += static_cast<size_t>(n);
    }
    if (gathered > size_now) {
        return refuse("it grew while it was read");
    }
    text.resize(gathered);
    content = std::move(text);
    return FileRead::Read;
}

}  // namespace platform
