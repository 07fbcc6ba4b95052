#pragma once

// Pen data as messages for a page, chunk by chunk as the driver delivers
// it: {"type":"points","t":T,"points":[[x,y],...]} for the points of one
// stroke, {"type":"pen_up","t":T} where a stroke ends, and
// {"type":"event","t":T,"code":N} for a pad event, with T the ms since the
// capture began. The strokes so far are kept for the downloads.

#include <string>
#include <vector>

#include "pad_commands.h"
#include "pen_strokes.h"

namespace tavro_serve {

struct PenMessage {
    std::string text;
    size_t reports;  // pen reports or pad events it carries
};

class PenMessageBuilder {
public:
    std::vector<PenMessage> TakeChunk(const PenChunk& chunk);
    const std::vector<tavro_tool::Stroke>& Strokes() const { return strokes.Strokes(); }
    // Forgets the strokes, as when the pad's screen is cleared.
    void Clear() { strokes = {}; }

private:
    tavro_tool::StrokeBuilder strokes;
};

}  // namespace tavro_serve
