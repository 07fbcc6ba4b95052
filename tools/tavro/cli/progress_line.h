#pragma once

// Live progress of a capture: one line rewritten in place on a terminal,
// a plain line a second otherwise.

#include <cstdint>
#include <cstdio>

namespace tavro_tool {

class ProgressLine {
public:
    explicit ProgressLine(std::FILE* output);

    void Show(size_t points, size_t strokes, int64_t elapsed_ms);
    // Shows the final numbers and ends the line.
    void Finish(size_t points, size_t strokes, int64_t elapsed_ms);

private:
    std::FILE* output;
    bool terminal;
    int64_t next_show_ms = 0;

    void Print(size_t points, size_t strokes, int64_t elapsed_ms);
};

}  // namespace tavro_tool
