/*
 * Cuts the incoming blocks into reports, decodes each and grows the list of strokes. The first
 * pen-down report opens a stroke and the next pen-up closes it. This state carries over from block
 * to block, so blocks must be given in the order they arrived.
 */
#include "ink/pen_strokes.h"

#include "capture/pen_decoder.h"

namespace tavro_tool {
namespace {

constexpr size_t REPORT_SIZE = tavro::PEN_REPORT_SIZE;
constexpr size_t PAD_EVENT_SIZE = 2;

}  // namespace

void StrokeBuilder::TakeChunk(const uint8_t* data, size_t count, double arrival_ms) {
    if (count == PAD_EVENT_SIZE) {
        return;
    }
    // Bytes after the last whole report are dropped: 12 bytes give reports at 0 and 5.
    for (size_t offset = 0; offset + REPORT_SIZE <= count; offset += REPORT_SIZE) {
        TakeReport(data + offset, arrival_ms);
    }
}

void StrokeBuilder::TakeReport(const uint8_t* report, double arrival_ms) {
    const std::optional<tavro::DecodedPenReport> decoded = tavro::DecodePenReport(report);
    if (!decoded) {
        return;
    }
    if (decoded->pen_down) {
        if (!pen_down) {
            strokes.emplace_back();
            pen_down = true;
        }
        strokes.back().push_back({decoded->x, decoded->y, arrival_ms});
        ++point_count;
    } else if (pen_down) {
        pen_down = false;
        last_pen_up_ms = arrival_ms;
        pen_up_times.push_back(arrival_ms);
    }
}

}  // namespace tavro_tool
