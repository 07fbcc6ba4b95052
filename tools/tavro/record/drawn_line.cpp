/*
 * Rounds a polyline by putting two new points on each segment in place of the inner corners, and
 * does so CORNER_CUTS times.
 */
#include "record/drawn_line.h"

#include <cstddef>

namespace tavro_record {
namespace {

// Each cut doubles the number of points: 3 become 6, then 12.
constexpr int CORNER_CUTS = 2;

// Each segment gives the points a quarter and three quarters along it.
std::vector<DrawnPoint> CutCorners(const std::vector<DrawnPoint>& line) {
    // front() and back() need a line that is not empty; SmoothedLine passes at least three points.
    std::vector<DrawnPoint> cut{line.front()};
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const DrawnPoint& a = line[i];
        const DrawnPoint& b = line[i + 1];
        cut.push_back({0.75 * a.x + 0.25 * b.x, 0.75 * a.y + 0.25 * b.y});
        cut.push_back({0.25 * a.x + 0.75 * b.x, 0.25 * a.y + 0.75 * b.y});
    }
    cut.push_back(line.back());
    return cut;
}

}  // namespace

std::vector<DrawnPoint> SmoothedLine(const std::vector<DrawnPoint>& line) {
    if (line.size() < 3) {
        return line;
    }
    std::vector<DrawnPoint> smoothed = line;
    for (int i = 0; i < CORNER_CUTS; ++i) {
        smoothed = CutCorners(smoothed);
    }
    return smoothed;
}

}  // namespace tavro_record
