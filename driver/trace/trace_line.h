#pragma once

// One line of the trace, built in a fixed buffer (nothing is allocated, so
// that a traced capture allocates no more than an untraced one):
//
//   <seconds>.<microseconds> <thread> <link> <event> <facts>
//
// The link is a device path, or "-" when the line concerns no link. Facts
// are "name=value" words, or bytes in hex. A line too long for the buffer
// ends in "...".

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavro::trace {

// A fact of an event: a number, or a text when text is given.
struct Fact {
    const char* name;
    uint64_t number = 0;
    const char* text = nullptr;
};

class TraceLine {
public:
    // No more than a pipe takes in one write whole (PIPE_BUF on Linux), so
    // that a line to a piped standard error never mixes with another.
    static constexpr size_t CAPACITY = 4096;

    TraceLine(std::chrono::microseconds since_start, unsigned thread, const char* link, const char* event);

    void Add(const Fact& fact);
    // " 02 03 00 ..."; bytes of a frame or a report.
    void AddHex(const uint8_t* bytes, int count);
    // The line with its '\n'.
    std::string_view Text();

private:
    char text[CAPACITY];
    size_t length = 0;
    bool cut = false;

    void Put(char character);
    void Put(std::string_view part);
    // A text put as one word: spaces and control characters become '_'.
    void PutWord(const char* word);
    void PutNumber(uint64_t number, int least_digits = 1);
};

}  // namespace tavro::trace
