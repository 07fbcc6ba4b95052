/*
 * Draws a record's strokes with cairo into a PDF held in memory, then attaches the record's JSON
 * to it. InkPdf picks the page, sets up the mapping from pad units to points and draws the strokes
 * as one path. Cairo delivers the file through AppendBytes while it works, so the string is
 * complete only once the surface is finished.
 */
#include "record/signature_pdf.h"

#include <cairo-pdf.h>

#include <algorithm>

#include "record/drawn_line.h"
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
    // Starts inside out so that the first point replaces all four sides. Without any point it
    // would stay that way and give a page of negative size, hence the reset below.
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
    // May go below zero: ink at x 5 with a margin of 16 gives a left of -11, which the translation
    // in InkPdf takes up.
    return {box.left - margin, box.top - margin, box.right + margin, box.bottom + margin};
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::vector<DrawnPoint> DrawnStroke(const RecordStroke& stroke, bool smooth) {
    std::vector<DrawnPoint> line;
    for (const TimedPoint& point : stroke.points) {
        line.push_back({static_cast<double>(point.x), static_cast<double>(point.y)});
    }
    return smooth ? SmoothedLine(line) : line;
}

void DrawStrokes(cairo_t* cairo, const std::vector<RecordStroke>& strokes, bool smooth) {
    for (const RecordStroke& stroke : strokes) {
        if (stroke.points.empty()) {
            continue;
        }
        const std::vector<DrawnPoint> line = DrawnStroke(stroke, smooth);
        cairo_move_to(cairo, line.front().x, line.front().y);
        // Begins with the point just moved to. That gives a stroke of one point a segment of no
        // length, which the round caps draw as a dot.
        for (const DrawnPoint& point : line) {
            cairo_line_to(cairo, point.x, point.y);
        }
    }
}

PdfPage PageAroundInk(const std::vector<RecordStroke>& strokes, int margin) {
    const InkBox box = BoxAround(strokes, margin);
    // One point at (100, 200) with a margin of 16 gives a box from (84, 184) to (116, 216): 32
    // units, or 8 pt, each way.
    return {static_cast<double>(box.left), static_cast<double>(box.top), POINTS_PER_PAD_UNIT,
            (box.right - box.left) * POINTS_PER_PAD_UNIT, (box.bottom - box.top) * POINTS_PER_PAD_UNIT};
}

}  // namespace

std::string InkPdf(const CaptureRecord& record, const PdfInk& ink) {
    const PdfPage page = ink.page.value_or(PageAroundInk(record.strokes, ink.margin));
    std::string pdf;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(AppendBytes, &pdf, page.width_pt, page.height_pt);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Signature");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "tavro");
    cairo_t* cairo = cairo_create(surface);
    // Cairo applies the later call to a coordinate first, so x lands at (x - left) * scale: with
    // left 84 and scale 0.25, x 100 lands at 4 pt.
    cairo_scale(cairo, page.points_per_pad_unit, page.points_per_pad_unit);
    cairo_translate(cairo, -page.left, -page.top);
    cairo_set_source_rgb(cairo, 0, 0, 0);
    // The width is scaled like the coordinates, so it is divided first: 1.5 pt at 0.25 is 6 units,
    // drawn as 1.5 pt.
    cairo_set_line_width(cairo, ink.pen_width_pt / page.points_per_pad_unit);
    cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
    DrawStrokes(cairo, record.strokes, ink.smooth);
    cairo_stroke(cairo);
    cairo_destroy(cairo);
    // Finishing writes the rest of the file through AppendBytes, so it must come before pdf is
    // returned.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

bool SignaturePdf(const CaptureRecord& record, const std::string& record_json, const PdfInk& ink, std::string& pdf,
                  std::string& error) {
    return AttachRecord(InkPdf(record, ink), record_json, pdf, error);
}

}  // namespace tavro_record
