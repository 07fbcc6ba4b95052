/*
 * Holds the table of signature formats and the lookups over it. Each row pairs a format's names
 * and help with a render function of one common shape, so callers can write any format without
 * knowing which it is. The image formats draw from the signature's strokes and the image options,
 * JSON and InkML use only its record, and the PDF uses both. A new row also appears in the joined
 * names and labels, in table order.
 */
#include "ink/signature_formats.h"

#include <algorithm>

#include "ink/image_layout.h"
#include "ink/png_writer.h"
#include "ink/svg_writer.h"
#include "record/inkml_document.h"
#include "record/record_json.h"
#include "record/signature_pdf.h"

namespace tavro_tool {
namespace {

// The PDF is the trimmed image at its dpi: a pixel is 72 / dpi points.
tavro_record::PdfInk PdfInkOf(const CapturedSignature& signature, const ImageOptions& image) {
    // value_or gives the layout a margin even when none was asked for, which is what keeps the PDF
    // trimmed.
    const ImageLayout layout = LayOutImage(signature.strokes, image, image.margin.value_or(DEFAULT_PDF_MARGIN));
    // At 144 dpi a pixel is 72.0 / 144 = 0.5 points, so a pen 3 pixels wide becomes 1.5 points.
    const double points_per_pixel = 72.0 / image.dpi;
    tavro_record::PdfInk ink;
    ink.pen_width_pt = image.pen_width * points_per_pixel;
    // left and top stay in pad units; the scale turns from pixels per pad unit into points per pad
    // unit, and the width and height from pixels into points.
    ink.page = tavro_record::PdfPage{layout.left, layout.top, layout.scale * points_per_pixel,
                                     layout.width * points_per_pixel, layout.height * points_per_pixel};
    ink.smooth = image.smooth;
    return ink;
}

// clang-format off
const SignatureFormat FORMATS[] = {
    {"svg", "SVG", "image/svg+xml", false,
     "write the strokes as an SVG image",
     [](const CapturedSignature& signature, const ImageOptions& image, std::string& contents) {
         contents = SignatureSvg(signature.strokes, image);
         return true;
     }},
    {"png", "PNG", "image/png", true,
     "write them as a PNG image (anti-aliased, white background)",
     [](const CapturedSignature& signature, const ImageOptions& image, std::string& contents) {
         // image.margin is used as it stands here, so without one the PNG shows the whole pad,
         // unlike the PDF.
         return SignaturePng(signature.strokes, image, contents);
     }},
    {"json", "JSON", "application/json", false,
     "write the capture record: the points with the host's receive\n"
     "time of each, the pad, the times in UTC, the points' SHA-256\n"
     "(see README.md, \"Keeping a signature\")",
     [](const CapturedSignature& signature, const ImageOptions&, std::string& contents) {
         contents = tavro_record::RecordJson(signature.record);
         return true;
     }},
    {"inkml", "InkML", "application/inkml+xml", false,
     "write the strokes as W3C InkML 1.0: X, Y and T in ms\n"
     "from the capture's start, one trace per stroke",
     [](const CapturedSignature& signature, const ImageOptions&, std::string& contents) {
         contents = tavro_record::InkmlDocument(signature.record);
         return true;
     }},
    {"pdf", "PDF", "application/pdf", true,
     "write the strokes as a PDF page sized to the ink, with the\n"
     "capture record attached (capture-record.json)",
     [](const CapturedSignature& signature, const ImageOptions& image, std::string& contents) {
         std::string error;
         // The record is passed twice: as the data to draw from and as the JSON text to attach.
         // The message in error goes no further than this function; the caller learns only that
         // rendering failed.
         return tavro_record::SignaturePdf(signature.record, tavro_record::RecordJson(signature.record),
                                           PdfInkOf(signature, image), contents, error);
     }},
};
// clang-format on

// "a, b or c"
std::string JoinedWithOr(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        // The first word gets no separator and the last gets " or ", so one word stands alone, two
        // give "a or b" and three "a, b or c".
        text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    }
    return text;
}

}  // namespace

std::span<const SignatureFormat> SignatureFormats() { return FORMATS; }

const SignatureFormat* FindSignatureFormat(std::string_view name) {
    // name is a string_view, so == compares the characters and not the pointers. Case counts:
    // "SVG" does not find "svg".
    const auto found = std::find_if(std::begin(FORMATS), std::end(FORMATS),
                                    [name](const SignatureFormat& format) { return name == format.name; });
    // The pointer leads into the constant table, so it stays valid for the whole run and must not
    // be freed.
    return found == std::end(FORMATS) ? nullptr : &*found;
}

std::string SignatureFormatNames() {
    std::vector<std::string> names;
    for (const SignatureFormat& format : FORMATS) {
        names.push_back(format.name);
    }
    return JoinedWithOr(names);
}

std::string SignatureFormatLabels() {
    std::vector<std::string> labels;
    for (const SignatureFormat& format : FORMATS) {
        labels.push_back(format.label);
    }
    return JoinedWithOr(labels);
}

}  // namespace tavro_tool
