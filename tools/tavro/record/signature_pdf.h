#pragma once

// The signature as a PDF: its strokes as vector paths on a page sized to
// the ink, with the capture record attached as an embedded file, so that
// the evidence travels with the picture.

#include <optional>
#include <string>

#include "record/capture_record.h"

namespace tavro_record {

// The name the record is attached under, in every PDF this tool writes.
inline constexpr const char* RECORD_ATTACHMENT_NAME = "capture-record.json";

// A pad unit on the page: the pad's 1024 units are 256 pt (about 9 cm).
inline constexpr double POINTS_PER_PAD_UNIT = 0.25;

// Where the pad lands on a page laid out by the caller.
struct PdfPage {
    double left;  // the pad units at the page's top-left corner
    double top;
    double points_per_pad_unit;
    double width_pt;
    double height_pt;
};

struct PdfInk {
    double pen_width_pt = 1.5;
    int margin = 16;  // pad units around the ink, when no page is given
    std::optional<PdfPage> page = std::nullopt;
    bool smooth = false;  // round the strokes' corners; the record keeps its points
};

// The one-page PDF of the strokes, without attachment. The page is ink.page,
// or the box around the ink plus the margin on each side at
// POINTS_PER_PAD_UNIT; a capture without ink gives a page of the margins
// alone.
std::string InkPdf(const CaptureRecord& record, const PdfInk& ink);

// InkPdf with record_json attached; false and a message when the PDF
// library refuses.
bool SignaturePdf(const CaptureRecord& record, const std::string& record_json, const PdfInk& ink, std::string& pdf,
                  std::string& error);

}  // namespace tavro_record
