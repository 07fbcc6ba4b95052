/*
 * Works out which part of the pad an image shows and at what scale. LayOutImage takes the whole
 * pad without a margin and the box around the ink with one; DrawnStroke leaves points in pad
 * units, so a renderer subtracts left and top and multiplies by scale.
 */
#include "ink/image_layout.h"

#include <algorithm>
#include <cmath>

namespace tavro_tool {
namespace {

struct InkBox {
    int left;
    int top;
    int right;
    int bottom;
};

InkBox BoxAround(const std::vector<Stroke>& strokes) {
    // Starts inside out, so the first point sets all four sides. If left still exceeds right,
    // there was no point.
    InkBox box{PAD_RANGE, PAD_RANGE, 0, 0};
    for (const Stroke& stroke : strokes) {
        for (const PenPoint& point : stroke) {
            box = {std::min(box.left, point.x), std::min(box.top, point.y), std::max(box.right, point.x),
                   std::max(box.bottom, point.y)};
        }
    }
    return box.left > box.right ? InkBox{0, 0, 0, 0} : box;
}

// At least one pixel, so an empty capture with no margin still has a size.
int Pixels(double length) { return std::max(1, static_cast<int>(std::lround(length))); }

ImageLayout WholePad(const ImageOptions& options) {
    const double scale = options.width ? static_cast<double>(*options.width) / PAD_RANGE
                                       : static_cast<double>(options.dpi) / PAD_UNITS_PER_INCH;
    const int side = options.width.value_or(Pixels(PAD_RANGE * scale));
    return {0, 0, scale, side, side};
}

}  // namespace

ImageLayout LayOutImage(const std::vector<Stroke>& strokes, const ImageOptions& options, std::optional<int> margin) {
    if (!margin) {
        return WholePad(options);
    }
    const InkBox box = BoxAround(strokes);
    const int ink_width = box.right - box.left;
    const int ink_height = box.bottom - box.top;
    if (!options.width) {
        const double scale = static_cast<double>(options.dpi) / PAD_UNITS_PER_INCH;
        // The margin is in pixels; dividing by scale turns it into pad units.
        return {box.left - *margin / scale, box.top - *margin / scale, scale, Pixels(ink_width * scale + 2 * *margin),
                Pixels(ink_height * scale + 2 * *margin)};
    }
    const int inside = std::max(1, *options.width - 2 * *margin);
    // The 1 avoids dividing by zero for a single dot or no ink.
    const double scale = static_cast<double>(inside) / std::max({ink_width, ink_height, 1});
    const double span = *options.width / scale;
    // Width 512, margin 16 and ink of 960 x 480 units give inside 480, scale 0.5 and span 1024.
    // The left edge lies 32 units before the ink, the top 32 above it, and the height is 240 + 32
    // = 272 pixels.
    return {box.left - (span - ink_width) / 2, box.top - *margin / scale, scale, *options.width,
            Pixels(ink_height * scale + 2 * *margin)};
}

std::vector<tavro_record::DrawnPoint> DrawnStroke(const Stroke& stroke, const ImageOptions& options) {
    std::vector<tavro_record::DrawnPoint> line;
    for (const PenPoint& point : stroke) {
        line.push_back({static_cast<double>(point.x), static_cast<double>(point.y)});
    }
    // Smoothing works on pad units, so the line's shape does not depend on the layout.
    return options.smooth ? tavro_record::SmoothedLine(line) : line;
}

}  // namespace tavro_tool
