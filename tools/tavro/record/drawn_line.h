#pragma once

// The line a stroke is drawn along. Smoothing rounds its corners for the
// picture only: the record keeps the points as they came.

#include <vector>

namespace tavro_record {

struct DrawnPoint {
    double x;
    double y;
};

// The line with its corners cut twice (Chaikin's scheme): it keeps the
// first and last points and stays inside the points' hull. A line of one
// or two points comes back as it is.
std::vector<DrawnPoint> SmoothedLine(const std::vector<DrawnPoint>& line);

}  // namespace tavro_record
