/*
 * Writes the strokes as JSON text in one pass, each stroke on a line of its own.
 */
#include "ink/json_writer.h"

#include <sstream>

namespace tavro_tool {

std::string SignatureJson(const std::vector<Stroke>& strokes) {
    std::ostringstream json;
    json << "{\"pad_range\": " << PAD_RANGE << ", \"strokes\": [";
    for (size_t s = 0; s < strokes.size(); ++s) {
        json << (s == 0 ? "\n  [" : ",\n  [");
        for (size_t p = 0; p < strokes[s].size(); ++p) {
            const PenPoint& point = strokes[s][p];
            json << (p == 0 ? "" : ", ") << "{\"x\": " << point.x << ", \"y\": " << point.y << ", \"t\": " << point.t_ms
                 << '}';
        }
        json << ']';
    }
    // With strokes, the closing bracket gets its own line; with none, the text ends in an empty
    // array on the first line.
    json << (strokes.empty() ? "]}\n" : "\n]}\n");
    return json.str();
}

}  // namespace tavro_tool
