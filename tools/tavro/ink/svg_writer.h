#pragma once

#include <string>
#include <vector>

#include "ink/image_options.h"
#include "ink/pen_strokes.h"

namespace tavro_tool {

// An SVG document: a white square in pad coordinates, one path per stroke.
std::string SignatureSvg(const std::vector<Stroke>& strokes, const ImageOptions& options);

}  // namespace tavro_tool
