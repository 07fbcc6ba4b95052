#include "ink/svg_writer.h"

#include <sstream>

#include "ink/image_layout.h"

namespace tavro_tool {
namespace {

// "M x y L x y ...": a single point gets a zero-length line, which the round
// cap draws as a dot.
std::string PathData(const std::vector<tavro_record::DrawnPoint>& line) {
    std::ostringstream data;
    data << "M " << line.front().x << ' ' << line.front().y;
    for (size_t i = line.size() == 1 ? 0 : 1; i < line.size(); ++i) {
        data << " L " << line[i].x << ' ' << line[i].y;
    }
    return data.str();
}

}  // namespace

std::string SignatureSvg(const std::vector<Stroke>& strokes, const ImageOptions& options) {
    // The drawing is in pad units; the pen width is given in image pixels.
    const ImageLayout layout = LayOutImage(strokes, options, options.margin);
    const double pen_width_in_pad_units = options.pen_width / layout.scale;
    const double view_width = layout.width / layout.scale;
    const double view_height = layout.height / layout.scale;
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << layout.width << "\" height=\"" << layout.height
        << "\" viewBox=\"" << layout.left << ' ' << layout.top << ' ' << view_width << ' ' << view_height << "\">\n"
        << "  <rect x=\"" << layout.left << "\" y=\"" << layout.top << "\" width=\"" << view_width << "\" height=\""
        << view_height << "\" fill=\"white\"/>\n"
        << "  <g fill=\"none\" stroke=\"black\" stroke-width=\"" << pen_width_in_pad_units
        << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    for (const Stroke& stroke : strokes) {
        if (!stroke.empty()) {
            svg << "    <path d=\"" << PathData(DrawnStroke(stroke, options)) << "\"/>\n";
        }
    }
    svg << "  </g>\n</svg>\n";
    return svg.str();
}

}  // namespace tavro_tool
