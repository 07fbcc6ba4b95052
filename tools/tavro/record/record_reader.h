#pragma once

// Reads a capture record back from its JSON text. It takes only what the
// writer writes: every member known, of its type, no member unknown, so
// that nothing can sit in a record outside its canonical form and thus
// outside its signature.

#include <string>

#include "record/capture_record.h"

namespace tavro_record {

// False and a message naming the first member that is wrong.
bool ReadRecord(const std::string& text, CaptureRecord& record, std::string& error);

}  // namespace tavro_record
