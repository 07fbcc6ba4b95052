#include "pen_messages.h"

namespace tavro_serve {
namespace {

constexpr size_t PAD_EVENT_SIZE = 2;

std::string PointsMessage(const tavro_tool::Stroke& stroke, size_t first, int64_t t) {
    std::string text = "{\"type\":\"points\",\"t\":" + std::to_string(t) + ",\"points\":[";
    for (size_t i = first; i < stroke.size(); ++i) {
        text += (i == first ? "[" : ",[") + std::to_string(stroke[i].x) + "," + std::to_string(stroke[i].y) + "]";
    }
    return text + "]}";
}

}  // namespace

std::vector<PenMessage> PenMessageBuilder::TakeChunk(const PenChunk& chunk) {
    const std::string t = std::to_string(chunk.arrival_ms);
    if (chunk.bytes.size() == PAD_EVENT_SIZE) {
        return {{"{\"type\":\"event\",\"t\":" + t + ",\"code\":" + std::to_string(chunk.bytes[1]) + "}", 1}};
    }
    // Where the new points begin: in the open stroke, or in the next one.
    size_t stroke = strokes.Strokes().size();
    size_t first_point = 0;
    if (strokes.PenDown()) {
        --stroke;
        first_point = strokes.Strokes().back().size();
    }
    strokes.TakeChunk(chunk.bytes.data(), chunk.bytes.size(), chunk.arrival_ms);

    std::vector<PenMessage> messages;
    const std::vector<tavro_tool::Stroke>& all = strokes.Strokes();
    for (; stroke < all.size(); ++stroke, first_point = 0) {
        if (first_point < all[stroke].size()) {
            messages.push_back({PointsMessage(all[stroke], first_point, chunk.arrival_ms),
                                all[stroke].size() - first_point});
        }
        const bool stroke_ended = stroke + 1 < all.size() || !strokes.PenDown();
        if (stroke_ended) {
            messages.push_back({"{\"type\":\"pen_up\",\"t\":" + t + "}", 1});
        }
    }
    return messages;
}

}  // namespace tavro_serve
