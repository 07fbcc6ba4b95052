#pragma once

#include <string>
#include <vector>

#include "ink/pen_strokes.h"

namespace tavro_tool {

// {"pad_range": 1024, "strokes": [[{"x": 10, "y": 20, "t": 35}, ...], ...]}
// with t the ms since the capture began when the point's report arrived.
std::string SignatureJson(const std::vector<Stroke>& strokes);

}  // namespace tavro_tool
