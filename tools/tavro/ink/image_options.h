#pragma once

// How a signature is drawn: the image shows the whole pad surface, a square,
// so an image is always width x width pixels and a pad coordinate c lands at
// c * width / PAD_RANGE.

namespace tavro_tool {

// The widest image: a PNG of 8192 x 8192 pixels takes 256 MiB to draw.
inline constexpr int MAX_IMAGE_WIDTH = 8192;

struct ImageOptions {
    int width = 512;
    double pen_width = 3.0;  // in pixels of the image
};

}  // namespace tavro_tool
