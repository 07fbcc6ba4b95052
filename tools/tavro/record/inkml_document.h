#pragma once

// The capture as a W3C InkML 1.0 document: a context whose inkSource names
// the pad and declares the channels X and Y (integers, the pad's range) and
// T (ms from the capture's start, a timestamp in the same context), then one
// trace per stroke.

#include <string>
#include <vector>

#include "record/capture_record.h"

namespace tavro_record {

inline constexpr const char* INKML_NAMESPACE = "http://www.w3.org/2003/InkML";

std::string InkmlDocument(const CaptureRecord& record);

// What an InkML document this tool wrote holds: the capture's start and
// the strokes (pen-up times are not kept in InkML).
struct InkmlInk {
    std::string start_utc;
    std::vector<RecordStroke> strokes;
};

// Reads a document as InkmlDocument writes it: traces of plain "x y t"
// points in that context. False and a message for anything else.
bool ReadInkml(const std::string& text, InkmlInk& ink, std::string& error);

}  // namespace tavro_record
