#pragma once

// The signature as a PDF: its strokes as vector paths on a page sized to
// the ink, with the capture record attached as an embedded file, so that
// the evidence travels with the picture.

#include <string>

#include "record/capture_record.h"

namespace tavro_record {

// The name the record is attached under, in every PDF this tool writes.
inline constexpr const char* RECORD_ATTACHMENT_NAME = "capture-record.json";

// A pad unit on the page: the pad's 1024 units are 256 pt (about 9 cm).
inline constexpr double POINTS_PER_PAD_UNIT = 0.25;

struct PdfInk {
    double pen_width_pt = 1.5;
    int margin = 16;  // pad units around the ink
};

// The one-page PDF of the strokes, without attachment. The page is the
// box around the ink plus the margin on each side; a capture without ink
// gives a page of the margins alone.
std::string InkPdf(const CaptureRecord& record, const PdfInk& ink);

// InkPdf with record_json attached; false and a message when the PDF
// library refuses.
bool SignaturePdf(const CaptureRecord& record, const std::string& record_json, const PdfInk& ink, std::string& pdf,
                  std::string& error);

}  // namespace tavro_record
