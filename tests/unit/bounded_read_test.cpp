/*
 * Drives ReadFileOfSize with scripted reads in place of a real file, so that a file growing,
 * shrinking or failing midway can be repeated exactly. Each case gives the size announced
 * beforehand and the pieces the reads return, then the verdict and content expected.
 */
#include "platform/bounded_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::FileRead;
using platform::ReadFileOfSize;

constexpr size_t LIMIT = 8;

// What one read gives: up to the count asked for of these bytes, or a failure.
struct Chunk {
    std::optional<std::string> bytes;  // nothing: the read fails
};

struct BoundedReadCase {
    const char* name;
    unsigned long long size;
    std::vector<Chunk> chunks;  // after the last, every read is at the end
    FileRead result;
    std::string content;
};

// "grew within one read" announces 3 bytes but holds 4. It can be refused only if the reader asks
// for more than 3, since a read of exactly 3 would look complete.
const std::vector<BoundedReadCase> CASES = {
    {"whole in one read", 5, {{"hello"}}, FileRead::Read, "hello"},
    {"in pieces", 5, {{"he"}, {"l"}, {"lo"}}, FileRead::Read, "hello"},
    {"empty", 0, {}, FileRead::Read, ""},
    {"exactly the limit", LIMIT, {{"12345678"}}, FileRead::Read, "12345678"},
    {"over the limit", LIMIT + 1, {{"123456789"}}, FileRead::Refused, ""},
    {"a size beyond size_t", ~0ULL, {}, FileRead::Refused, ""},
    {"grew while read", 3, {{"abc"}, {"d"}}, FileRead::Refused, ""},
    {"grew within one read", 3, {{"abcd"}}, FileRead::Refused, ""},
    {"shrank while read", 5, {{"abc"}}, FileRead::Read, "abc"},
    {"a failed read", 5, {{"ab"}, {std::nullopt}}, FileRead::Refused, ""},
};

FileRead ReadInChunks(const BoundedReadCase& c, std::string& content) {
    size_t next = 0;
    // Follows the usual read contract: a count, 0 at the end, -1 on failure. It never writes more
    // than count bytes, and drops what is left of a longer piece.
    const auto read_chunk = [&](char* buffer, size_t count) -> long long {
        if (next == c.chunks.size()) {
            return 0;
        }
        const Chunk& chunk = c.chunks[next++];
        if (!chunk.bytes) {
            return -1;
        }
        const size_t n = std::min(count, chunk.bytes->size());
        std::memcpy(buffer, chunk.bytes->data(), n);
        return static_cast<long long>(n);
    };
    return ReadFileOfSize(c.size, LIMIT, read_chunk, content);
}

TEST(BoundedRead, GivesTheWholeFileOrRefusesIt) {
    for (const BoundedReadCase& c : CASES) {
        std::string content = "untouched";
        EXPECT_EQ(ReadInChunks(c, content), c.result) << c.name;
        // A refusal must leave the caller's string as it was, even after some pieces were read, as
        // in "a failed read".
        EXPECT_EQ(content, c.result == FileRead::Read ? c.content : "untouched") << c.name;
    }
}

}  // namespace
