#pragma once

// tavro stamp: the signature placed on a page of an existing PDF, and its
// capture record attached, with qpdf.

#include <string>

#include "record/capture_record.h"

namespace tavro_record {

// Where the signature goes, in PDF points (1/72 inch) from the lower left
// corner of the page as it is displayed (its crop box, turned as its
// /Rotate says): the lower left corner of the ink's box and its width; the
// height follows the ink, which is drawn upright as the page is displayed.
struct StampPlace {
    int page = 1;  // from 1
    double x = 0;
    double y = 0;
    double width = 0;
};

// "X,Y,WIDTH" as three numbers, WIDTH above 0; false otherwise.
bool ParseStampPlace(const std::string& text, StampPlace& place);

// The document with the record's ink drawn on the page and record_json
// attached. False and a message when the document is not a PDF, has no
// such page, or the page's /Rotate is not a multiple of 90.
bool StampPdf(const std::string& document, const CaptureRecord& record, const std::string& record_json,
              const StampPlace& place, std::string& out, std::string& error);

}  // namespace tavro_record
