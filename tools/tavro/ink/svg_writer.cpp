#include "ink/svg_writer.h"

#include <sstream>

namespace tavro_tool {
namespace {

// "M x y L x y ...": a single point gets a zero-length line, which the round
// cap draws as a dot.
std::string PathData(const Stroke& stroke) {
    std::ostringstream data;
    data << "M " << stroke.front().x << ' ' << stroke.front().y;
    for (size_t i = stroke.size() == 1 ? 0 : 1; i < stroke.size(); ++i) {
        data << " L " << stroke[i].x << ' ' << stroke[i].y;
    }
    return data.str();
}

}  // namespace

std::string SignatureSvg(const std::vector<Stroke>& strokes, const ImageOptions& options) {
    // The drawing is in pad units; the pen width is given in image pixels.
    const double pen_width_in_pad_units = options.pen_width * PAD_RANGE / options.width;
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << options.width << "\" height=\"" << options.width
        << "\" viewBox=\"0 0 " << PAD_RANGE << ' ' << PAD_RANGE << "\">\n"
        << "  <rect width=\"" << PAD_RANGE << "\" height=\"" << PAD_RANGE << "\" fill=\"white\"/>\n"
        << "  <g fill=\"none\" stroke=\"black\" stroke-width=\"" << pen_width_in_pad_units
        << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    for (const Stroke& stroke : strokes) {
        if (!stroke.empty()) {
            svg << "    <path d=\"" << PathData(stroke) << "\"/>\n";
        }
    }
    svg << "  </g>\n</svg>\n";
    return svg.str();
}

}  // namespace tavro_tool
