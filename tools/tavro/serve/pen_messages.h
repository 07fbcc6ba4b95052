#pragma once

// Pen data as messages for a page, chunk by chunk as the driver delivers
// it: {"type":"points","t":T,"points":[[x,y],...]} for the points of one
// stroke, {"type":"pen_up","t":T} where a stroke ends, and
// {"type":"event","t":T,"code":N} for a pad event, with T the ms since the
// capture began. The strokes are kept for the downloads, up to a bound, so
// that a capture that never ends does not grow without end.

#include <string>
#include <vector>

#include "serve/pad_commands.h"
#include "ink/pen_strokes.h"

namespace tavro_serve {

// 150 s of drawing at 200 reports a second; a signature takes a few
// hundred.
inline constexpr size_t MAX_KEPT_POINTS = 30000;

struct PenMessage {
    std::string text;
    size_t reports;  // pen reports or pad events it carries
};

class PenMessageBuilder {
public:
    explicit PenMessageBuilder(size_t max_kept_points = MAX_KEPT_POINTS) : kept_limit(max_kept_points) {}

    std::vector<PenMessage> TakeChunk(const PenChunk& chunk);
    // The strokes so far, up to the bound.
    const std::vector<tavro_tool::Stroke>& Strokes() const { return kept; }
    // When each kept stroke's pen went up, one per ended stroke.
    const std::vector<double>& PenUpTimes() const { return kept_pen_ups; }
    // Whether points past the bound were left out of Strokes().
    bool Truncated() const { return truncated; }
    // Forgets the strokes, as when the pad's screen is cleared.
    void Clear();

private:
    const size_t kept_limit;
    bool pen_down = false;
    std::vector<tavro_tool::Stroke> kept;
    std::vector<double> kept_pen_ups;
    size_t kept_points = 0;
    bool truncated = false;

    void Keep(const tavro_tool::PenPoint& point, bool starts_stroke);
};

}  // namespace tavro_serve
