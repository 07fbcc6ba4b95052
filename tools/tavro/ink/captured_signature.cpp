/*
 * Converts drawn strokes to the form the capture record stores, pairing each with its pen-up time
 * by index.
 */
#include "ink/captured_signature.h"

namespace tavro_tool {

std::vector<tavro_record::RecordStroke> RecordStrokes(const std::vector<Stroke>& strokes,
                                                      const std::vector<double>& pen_up_times) {
    std::vector<tavro_record::RecordStroke> kept;
    for (size_t s = 0; s < strokes.size(); ++s) {
        tavro_record::RecordStroke stroke;
        for (const PenPoint& point : strokes[s]) {
            stroke.points.push_back({point.x, point.y, point.t_ms});
        }
        // A stroke still open when the capture ended has no time here, so pen_up_ms keeps its
        // default.
        if (s < pen_up_times.size()) {
            stroke.pen_up_ms = pen_up_times[s];
        }
        kept.push_back(std::move(stroke));
    }
    return kept;
}

}  // namespace tavro_tool
