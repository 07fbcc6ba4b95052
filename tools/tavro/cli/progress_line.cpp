/*
 * Writes progress to a stream whose kind is tested once at construction. Show skips calls that
 * come before the next due time; Finish prints whatever the time, so the last numbers appear.
 */
#include "cli/progress_line.h"

#include <unistd.h>

namespace tavro_tool {
namespace {

constexpr int64_t TERMINAL_INTERVAL_MS = 100;
constexpr int64_t PLAIN_INTERVAL_MS = 1000;

}  // namespace

ProgressLine::ProgressLine(std::FILE* progress_output)
    : output(progress_output), terminal(isatty(fileno(progress_output)) != 0) {}

void ProgressLine::Show(size_t points, size_t strokes, int64_t elapsed_ms) {
    if (elapsed_ms < next_show_ms) {
        return;
    }
    // Counted from this call, not from a fixed grid: on a terminal a line at 120 ms makes the next
    // due at 220 ms.
    next_show_ms = elapsed_ms + (terminal ? TERMINAL_INTERVAL_MS : PLAIN_INTERVAL_MS);
    Print(points, strokes, elapsed_ms);
    if (!terminal) {
        std::fputc('\n', output);
    }
    std::fflush(output);
}

void ProgressLine::Finish(size_t points, size_t strokes, int64_t elapsed_ms) {
    Print(points, strokes, elapsed_ms);
    std::fputc('\n', output);
    std::fflush(output);
}

void ProgressLine::Print(size_t points, size_t strokes, int64_t elapsed_ms) {
    // The trailing blanks wipe what a longer earlier line left on a terminal.
    std::fprintf(output, "%s%zu points, %zu strokes, %.1f s%s", terminal ? "\r" : "", points, strokes,
                 static_cast<double>(elapsed_ms) / 1000.0, terminal ? "   " : "");
}

}  // namespace tavro_tool
