#pragma once

// The capture record as JSON text (capture-record.schema.json beside this file), and
// the canonical forms its hash and its signature are taken over.

#include <string>
#include <vector>

#include "record/capture_record.h"

namespace tavro_record {

// The record as it is stored: one member a line, one stroke a line.
std::string RecordJson(const CaptureRecord& record);

// The strokes as compact JSON, members in a fixed order, no white space,
// times with three decimals: the bytes points_sha256 is taken over.
std::string CanonicalPoints(const std::vector<RecordStroke>& strokes);

// The whole record as compact JSON without its signature member: the bytes
// the signature is made over.
std::string CanonicalRecord(const CaptureRecord& record);

}  // namespace tavro_record
