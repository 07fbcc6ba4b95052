#pragma once

#include <string>
#include <vector>

#include "image_options.h"
#include "pen_strokes.h"

namespace tavro_tool {

// Where to write a captured signature; an empty path writes nothing.
struct SignatureFiles {
    std::string svg;
    std::string png;
    std::string json;
};

// Writes each file asked for and prints where; false and the first failure
// in error when a file cannot be written.
bool WriteSignatureFiles(const SignatureFiles& files, const std::vector<Stroke>& strokes, const ImageOptions& image,
                         std::string& error);

}  // namespace tavro_tool
