// The built-in signature: "J. Doe" written in a few cursive strokes. Each
// stroke is a smooth curve through hand-placed points, sampled at a steady
// pen speed and ended by a pen-up, with the pen away for a moment before
// each stroke.

#include <cmath>

#include "pad_model.h"

namespace padsim {
namespace {

struct Point {
    double u;
    double v;
};

// Points in a 3 x 1 box (u right, v down); the baseline is at v = 0.8.
// clang-format off
const std::vector<std::vector<Point>> STROKES = {
    // J: a rising top curve, the stem, and a hook at the foot.
    {{0.12, 0.20}, {0.28, 0.08}, {0.50, 0.04}, {0.60, 0.10}, {0.54, 0.40}, {0.46, 0.76},
     {0.36, 0.96}, {0.22, 0.99}, {0.13, 0.88}, {0.20, 0.76}, {0.34, 0.70}},
    // The full stop.
    {{0.71, 0.78}, {0.74, 0.79}, {0.73, 0.82}, {0.70, 0.81}, {0.71, 0.78}},
    // D: the stem, then the bowl around it.
    {{1.06, 0.08}, {1.04, 0.44}, {1.00, 0.80}},
    {{0.90, 0.74}, {1.02, 0.83}, {1.22, 0.80}, {1.42, 0.62}, {1.48, 0.36}, {1.38, 0.13}, {1.15, 0.04},
     {0.95, 0.08}, {0.86, 0.18}},
    // "oe" in one stroke: the o, a link over, and the looped e with a tail.
    {{1.68, 0.48}, {1.58, 0.52}, {1.53, 0.68}, {1.58, 0.80}, {1.69, 0.79}, {1.75, 0.63}, {1.70, 0.49},
     {1.63, 0.50}, {1.74, 0.55}, {1.86, 0.60}, {1.98, 0.58}, {2.04, 0.50}, {1.98, 0.44}, {1.90, 0.48},
     {1.86, 0.62}, {1.90, 0.76}, {2.00, 0.82}, {2.14, 0.79}, {2.30, 0.66}},
    // A sweep under the name.
    {{0.40, 1.00}, {0.90, 0.97}, {1.60, 0.93}, {2.30, 0.86}, {2.90, 0.74}},
};
// clang-format on

constexpr double LEFT = 80.0;
constexpr double TOP = 360.0;
constexpr double SCALE = 290.0;
// Distance between samples along a stroke, in box units.
constexpr double STEP = 0.014;
// Samples of pen-up time: before the first stroke, as the signer takes the
// pen, and between strokes (at 200 reports a second, 1 s and 200 ms).
constexpr size_t LEAD_IN_SAMPLES = 200;
constexpr size_t PAUSE_SAMPLES = 40;

Point CatmullRom(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    auto blend = [&](double a, double b, double c, double d) {
        return 0.5 *
               (2.0 * b + (c - a) * t + (2.0 * a - 5.0 * b + 4.0 * c - d) * t2 + (3.0 * b - a - 3.0 * c + d) * t3);
    };
    return {blend(p0.u, p1.u, p2.u, p3.u), blend(p0.v, p1.v, p2.v, p3.v)};
}

PenSample ToPad(const Point& p) {
    return {true, static_cast<uint16_t>(std::lround(LEFT + p.u * SCALE)),
            static_cast<uint16_t>(std::lround(TOP + p.v * SCALE))};
}

void AppendStroke(const std::vector<Point>& points, std::vector<PenSample>& samples) {
    const size_t last = points.size() - 1;
    for (size_t i = 0; i < last; ++i) {
        const Point& p0 = points[i == 0 ? 0 : i - 1];
        const Point& p3 = points[i + 2 > last ? last : i + 2];
        const double length = std::hypot(points[i + 1].u - points[i].u, points[i + 1].v - points[i].v);
        const int steps = std::max(1, static_cast<int>(std::ceil(length / STEP)));
        for (int s = 0; s < steps; ++s) {
            samples.push_back(ToPad(CatmullRom(p0, points[i], points[i + 1], p3, s / static_cast<double>(steps))));
        }
    }
    samples.push_back(ToPad(points[last]));
    samples.push_back({false, 0, 0});
}

}  // namespace

std::vector<PenSample> BuiltInSignature() {
    std::vector<PenSample> samples(LEAD_IN_SAMPLES - PAUSE_SAMPLES, PenSample{false, 0, 0});
    for (const std::vector<Point>& stroke : STROKES) {
        samples.insert(samples.end(), PAUSE_SAMPLES, PenSample{false, 0, 0});
        AppendStroke(stroke, samples);
    }
    return samples;
}

}  // namespace padsim
