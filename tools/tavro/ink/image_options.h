#pragma once

// How a signature is drawn. By default an image shows the whole pad surface,
// a square, at 144 pixels per inch: the pad's 1024 units are 288 to the inch,
// so the image is 512 x 512 pixels. A width sets the image's size instead;
// a margin trims the image to the ink with that many pixels around it. A PDF
// is always trimmed to the ink, and its page is the image's size at dpi.

#include <optional>

namespace tavro_tool {

// The widest image: a PNG of 8192 x 8192 pixels takes 256 MiB to draw.
inline constexpr int MAX_IMAGE_WIDTH = 8192;
// The pad's units to the inch: the pad is about 9 cm across.
inline constexpr int PAD_UNITS_PER_INCH = 288;
inline constexpr int DEFAULT_DPI = 144;
// The most pixels per inch: the whole pad at this many is MAX_IMAGE_WIDTH wide.
inline constexpr int MAX_DPI = 2304;
// The margin of a PDF when none is given, in pixels at its dpi.
inline constexpr int DEFAULT_PDF_MARGIN = 8;

struct ImageOptions {
    std::optional<int> width = std::nullopt;   // in pixels; when empty, the dpi decides
    double pen_width = 3.0;                    // in pixels of the image
    std::optional<int> margin = std::nullopt;  // in pixels; when empty, the whole pad
    int dpi = DEFAULT_DPI;
    bool smooth = false;  // round the strokes' corners when drawing
};

}  // namespace tavro_tool
