/*
 * Turns chunks of pen reports into JSON messages for a page and keeps the strokes they draw.
 * TakeChunk decodes report by report, gathers points in a PointsText until the stroke or the chunk
 * ends, and hands each point to Keep as well, which stores it while there is room. Whether the pen
 * is down is remembered between chunks, so a stroke that runs over several chunks gives several
 * points messages but one kept stroke.
 */
#include "serve/pen_messages.h"

#include "capture/pen_decoder.h"

namespace tavro_serve {
namespace {

constexpr size_t REPORT_SIZE = tavro::PEN_REPORT_SIZE;
constexpr size_t PAD_EVENT_SIZE = 2;

// Collects the points of one stroke into one message.
class PointsText {
public:
    void Add(const tavro_tool::PenPoint& point) {
        text += (count == 0 ? "[" : ",[") + std::to_string(point.x) + "," + std::to_string(point.y) + "]";
        ++count;
    }
    // The message for the points so far, if any; starts afresh.
    void Flush(const std::string& t, std::vector<PenMessage>& messages) {
        if (count > 0) {
            messages.push_back({"{\"type\":\"points\",\"t\":" + t + ",\"points\":[" + text + "]}", count});
        }
        text.clear();
        count = 0;
    }

private:
    std::string text;
    size_t count = 0;
};

}  // namespace

std::vector<PenMessage> PenMessageBuilder::TakeChunk(const PenChunk& chunk) {
    const std::string t = std::to_string(chunk.arrival_ms);
    // A pad event is told from pen reports by the chunk's size alone; its second byte is the code
    // sent on.
    if (chunk.bytes.size() == PAD_EVENT_SIZE) {
        return {{"{\"type\":\"event\",\"t\":" + t + ",\"code\":" + std::to_string(chunk.bytes[1]) + "}", 1}};
    }
    std::vector<PenMessage> messages;
    PointsText points;
    for (size_t offset = 0; offset + REPORT_SIZE <= chunk.bytes.size(); offset += REPORT_SIZE) {
        const std::optional<tavro::DecodedPenReport> decoded = tavro::DecodePenReport(chunk.bytes.data() + offset);
        if (decoded && decoded->pen_down) {
            const tavro_tool::PenPoint point{decoded->x, decoded->y, static_cast<double>(chunk.arrival_ms)};
            Keep(point, !pen_down);
            pen_down = true;
            points.Add(point);
        } else if (decoded && pen_down) {
            pen_down = false;
            // A stroke begun past the bound has no entry in kept, so its end is not recorded
            // either: kept_pen_ups never grows longer than kept.
            if (kept.size() > kept_pen_ups.size()) {
                kept_pen_ups.push_back(static_cast<double>(chunk.arrival_ms));
            }
            points.Flush(t, messages);
            messages.push_back({"{\"type\":\"pen_up\",\"t\":" + t + "}", 1});
        }
    }
    points.Flush(t, messages);
    return messages;
}

void PenMessageBuilder::Keep(const tavro_tool::PenPoint& point, bool starts_stroke) {
    if (kept_points >= kept_limit) {
        truncated = true;
        return;
    }
    // Clear leaves pen_down as it is, so the next point of a stroke under way does not count as a
    // start; the empty check opens a stroke for it, as back() needs one.
    if (starts_stroke || kept.empty()) {
        kept.emplace_back();
    }
    kept.back().push_back(point);
    ++kept_points;
}

void PenMessageBuilder::Clear() {
    kept.clear();
    kept_pen_ups.clear();
    kept_points = 0;
    truncated = false;
}

}  // namespace tavro_serve
