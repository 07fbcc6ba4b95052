#pragma once

// How a signature is drawn: the image shows the whole pad surface, a square,
// so an image is always width x width pixels and a pad coordinate c lands at
// c * width / PAD_RANGE.

namespace tavro_tool {

struct ImageOptions {
    int width = 512;
    double pen_width = 3.0;  // in pixels of the image
};

}  // namespace tavro_tool
