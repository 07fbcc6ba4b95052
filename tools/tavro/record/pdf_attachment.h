#pragma once

// The capture record attached to a PDF as an embedded file (qpdf).

#include <string>

class QPDF;

namespace tavro_record {

// pdf with record_json attached as capture-record.json (application/json),
// replacing an attachment of that name; false and a message when pdf is
// not a PDF qpdf can read.
// Attaches record_json to the open document.
void AttachRecordTo(QPDF& pdf, const std::string& record_json);

bool AttachRecord(const std::string& pdf, const std::string& record_json, std::string& out, std::string& error);

// The attachment's bytes; false when the PDF has none of that name.
bool AttachedRecord(const std::string& pdf, std::string& record_json, std::string& error);

}  // namespace tavro_record
