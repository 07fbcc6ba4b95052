#include "record/signature_pdf.h"

#include <cairo-pdf.h>

#include <algorithm>

#include "record/pdf_attachment.h"

namespace tavro_record {
namespace {

struct InkBox {
    int left;
    int top;
    int right;
    int bottom;
};

InkBox BoxAround(const std::vector<RecordStroke>& strokes, int margin) {
    InkBox box{COORDINATE_MAX, COORDINATE_MAX, 0, 0};
    bool any = false;
    for (const RecordStroke& stroke : strokes) {
        for (const TimedPoint& point : stroke.points) {
            box = {std::min(box.left, point.x), std::min(box.top, point.y), std::max(box.right, point.x),
                   std::max(box.bottom, point.y)};
            any = true;
        }
    }
    if (!any) {
        box = {0, 0, 0, 0};
    }
    return {box.left - margin, box.top - margin, box.right + margin, box.bottom + margin};
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void DrawStrokes(cairo_t* cairo, const std::vector<RecordStroke>& strokes) {
    for (const RecordStroke& stroke : strokes) {
        if (stroke.points.empty()) {
            continue;
        }
        cairo_move_to(cairo, stroke.points.front().x, stroke.points.front().y);
        for (const TimedPoint& point : stroke.points) {
            cairo_line_to(cairo, point.x, point.y);
        }
    }
}

}  // namespace

std::string InkPdf(const CaptureRecord& record, const PdfInk& ink) {
    const InkBox box = BoxAround(record.strokes, ink.margin);
    std::string pdf;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(AppendBytes, &pdf,
                                                                   (box.right - box.left) * POINTS_PER_PAD_UNIT,
                                                                   (box.bottom - box.top) * POINTS_PER_PAD_UNIT);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Signature");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "tavro");
    cairo_t* cairo = cairo_create(surface);
    cairo_scale(cairo, POINTS_PER_PAD_UNIT, POINTS_PER_PAD_UNIT);
    cairo_translate(cairo, -box.left, -box.top);
    cairo_set_source_rgb(cairo, 0, 0, 0);
    cairo_set_line_width(cairo, ink.pen_width_pt / POINTS_PER_PAD_UNIT);
    cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
    DrawStrokes(cairo, record.strokes);
    cairo_stroke(cairo);
    cairo_destroy(cairo);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

bool SignaturePdf(const CaptureRecord& record, const std::string& record_json, const PdfInk& ink, std::string& pdf,
                  std::string& error) {
    return AttachRecord(InkPdf(record, ink), record_json, pdf, error);
}

}  // namespace tavro_record
