/*
 * Renders strokes with cairo into an image in memory and encodes it as PNG bytes, which can then
 * replace a file. LayOutImage decides the size, scale and origin, DrawStrokes paints by them, and
 * cairo passes the encoded data to AppendToString piece by piece.
 */
#include "ink/png_writer.h"

#include <cairo.h>

#include "files/file_replacement.h"
#include "ink/image_layout.h"

namespace tavro_tool {
namespace {

void DrawStrokes(cairo_t* cairo, const std::vector<Stroke>& strokes, const ImageOptions& options,
                 const ImageLayout& layout) {
    cairo_set_source_rgb(cairo, 1.0, 1.0, 1.0);
    cairo_paint(cairo);

    // Pad units become pixels by one scale on both axes.
    cairo_scale(cairo, layout.scale, layout.scale);
    // Cairo applies the transformation set last to a point first, so a pad x lands at (x - left) *
    // scale pixels.
    cairo_translate(cairo, -layout.left, -layout.top);
    cairo_set_source_rgb(cairo, 0.0, 0.0, 0.0);
    // The line width is scaled like the points, so it is divided by the scale here: 3 pixels at a
    // scale of 0.5 are 6 pad units.
    cairo_set_line_width(cairo, options.pen_width / layout.scale);
    cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
    cairo_set_antialias(cairo, CAIRO_ANTIALIAS_GOOD);
    for (const Stroke& stroke : strokes) {
        // An empty stroke has no first point for front() to return.
        if (stroke.empty()) {
            continue;
        }
        const std::vector<tavro_record::DrawnPoint> line = DrawnStroke(stroke, options);
        cairo_move_to(cairo, line.front().x, line.front().y);
        // A lone point is a zero-length line: the round cap makes it a dot.
        for (const tavro_record::DrawnPoint& point : line) {
            cairo_line_to(cairo, point.x, point.y);
        }
        cairo_stroke(cairo);
    }
}

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool SignaturePng(const std::vector<Stroke>& strokes, const ImageOptions& options, std::string& png) {
    const ImageLayout layout = LayOutImage(strokes, options, options.margin);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height);
    cairo_t* cairo = cairo_create(surface);
    DrawStrokes(cairo, strokes, options, layout);
    // A cairo context keeps its first error and ignores later drawing, so one check after all the
    // drawing covers the creation of the surface and context too.
    const bool drawn = cairo_status(cairo) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cairo);
    // AppendToString only appends, so bytes left from an earlier use must go first.
    png.clear();
    const bool encoded = drawn &&
                         cairo_surface_write_to_png_stream(surface, AppendToString, &png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return encoded;
}

bool WritePngFile(const std::string& path, const std::vector<Stroke>& strokes, const ImageOptions& options) {
    std::string png;
    std::string error;
    // When drawing fails, the replacement is not tried and the file at path stays as it was.
    return SignaturePng(strokes, options, png) && ReplaceRegularFile(path, png, error);
}

}  // namespace tavro_tool
