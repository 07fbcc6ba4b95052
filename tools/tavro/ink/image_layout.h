#pragma once

// Where the pad lands in an image: the one layout the PNG, the SVG and the
// PDF are drawn by, so that the three show the same picture.

#include <optional>
#include <vector>

#include "ink/image_options.h"
#include "ink/pen_strokes.h"
#include "record/drawn_line.h"

namespace tavro_tool {

struct ImageLayout {
    double left;  // the pad units at the image's top-left corner
    double top;
    double scale;  // pixels per pad unit
    int width;     // in pixels
    int height;
};

// The whole pad, or with a margin the box around the ink plus the margin
// (a capture without ink gives the margins alone). With a width, the ink's
// longer side fits inside the margins and the ink is centred across the
// image; otherwise options.dpi sets the scale.
ImageLayout LayOutImage(const std::vector<Stroke>& strokes, const ImageOptions& options, std::optional<int> margin);

// The line the stroke is drawn along, in pad units: its points, smoothed
// when options.smooth.
std::vector<tavro_record::DrawnPoint> DrawnStroke(const Stroke& stroke, const ImageOptions& options);

}  // namespace tavro_tool
