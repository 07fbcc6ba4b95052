#pragma once

#include <string>
#include <vector>

#include "ink/image_options.h"
#include "ink/pen_strokes.h"

namespace tavro_tool {

// Draws the strokes anti-aliased in black on white and writes a PNG of
// options.width x options.width pixels. False when drawing or writing fails.
bool WritePngFile(const std::string& path, const std::vector<Stroke>& strokes, const ImageOptions& options);

// The same image as the bytes of a PNG file in png; false when drawing fails.
bool SignaturePng(const std::vector<Stroke>& strokes, const ImageOptions& options, std::string& png);

}  // namespace tavro_tool
