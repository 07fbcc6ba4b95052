#pragma once

// A captured signature as every format draws it: the strokes, and the
// capture record of the same strokes.

#include <vector>

#include "ink/pen_strokes.h"
#include "record/capture_record.h"

namespace tavro_tool {

struct CapturedSignature {
    std::vector<Stroke> strokes;
    tavro_record::CaptureRecord record;
};

// The strokes as the record keeps them: the points and their times as they
// are, each stroke with its pen-up time (pen_up_times has one per ended
// stroke, in order).
std::vector<tavro_record::RecordStroke> RecordStrokes(const std::vector<Stroke>& strokes,
                                                      const std::vector<double>& pen_up_times);

}  // namespace tavro_tool
