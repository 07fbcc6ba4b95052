#pragma once

// Turns the pen data a capture delivers into strokes: runs of pen points
// between pen-ups, each point with the time its report arrived.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavro_tool {

// Pen coordinates run from 0 to PAD_RANGE - 1 on both axes.
inline constexpr int PAD_RANGE = 1024;

struct PenPoint {
    int x;
    int y;
    int64_t t_ms;  // when the report arrived, in ms since the capture began
};

using Stroke = std::vector<PenPoint>;

class StrokeBuilder {
public:
    // One block of pen data as the driver hands it over: whole 5-byte
    // reports, or a 2-byte pad event, which carries no pen data.
    void TakeChunk(const uint8_t* data, size_t count, int64_t arrival_ms);

    // Every stroke so far; the last one is still open while the pen is down.
    const std::vector<Stroke>& Strokes() const { return strokes; }
    size_t PointCount() const { return point_count; }
    bool PenDown() const { return pen_down; }
    // When the pen last went up after drawing; empty before the first stroke
    // ended.
    std::optional<int64_t> LastPenUpMs() const { return last_pen_up_ms; }

private:
    std::vector<Stroke> strokes;
    size_t point_count = 0;
    bool pen_down = false;
    std::optional<int64_t> last_pen_up_ms;

    void TakeReport(const uint8_t* report, int64_t arrival_ms);
};

}  // namespace tavro_tool
