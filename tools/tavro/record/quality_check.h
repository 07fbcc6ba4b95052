#pragma once

// A signature that is not a dot: the check a host applies before it takes
// a capture, on the points alone.

#include <optional>
#include <string>
#include <vector>

#include "record/capture_record.h"

namespace tavro_record {

QualityCheck CheckQuality(const std::vector<RecordStroke>& strokes, const QualityRequirements& required);

// "default", or names and whole numbers from the defaults:
// "points=30,strokes=2,extent=200,duration=500". False and a message for
// anything else.
bool ParseQualityRequirements(const std::string& text, QualityRequirements& required, std::string& error);

}  // namespace tavro_record
