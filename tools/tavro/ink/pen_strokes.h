#pragma once

// Turns the pen data a capture delivers into strokes: runs of pen points
// between pen-ups, each point with the time its report arrived, and the
// time of each pen-up.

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
    // When the report reached the driver's callback, in ms since the capture
    // began (the host's monotonic clock, to the microsecond).
    double t_ms;
};

using Stroke = std::vector<PenPoint>;

class StrokeBuilder {
public:
    // One block of pen data as the driver hands it over: whole 5-byte
    // reports, or a 2-byte pad event, which carries no pen data.
    void TakeChunk(const uint8_t* data, size_t count, double arrival_ms);

    // Every stroke so far; the last one is still open while the pen is down.
    const std::vector<Stroke>& Strokes() const { return strokes; }
    size_t PointCount() const { return point_count; }
    bool PenDown() const { return pen_down; }
    // When the pen last went up after drawing; empty before the first stroke
    // ended.
    std::optional<double> LastPenUpMs() const { return last_pen_up_ms; }
    // When each ended stroke's pen-up arrived, one per stroke in order: the
    // last stroke has none while the pen is down.
    const std::vector<double>& PenUpTimes() const { return pen_up_times; }

private:
    std::vector<Stroke> strokes;
    size_t point_count = 0;
    bool pen_down = false;
    std::optional<double> last_pen_up_ms;
    std::vector<double> pen_up_times;

    void TakeReport(const uint8_t* report, double arrival_ms);
};

}  // namespace tavro_tool
