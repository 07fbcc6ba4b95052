#include "ink/signature_formats.h"

#include <algorithm>

#include "ink/json_writer.h"
#include "ink/png_writer.h"
#include "ink/svg_writer.h"

namespace tavro_tool {
namespace {

// clang-format off
const SignatureFormat FORMATS[] = {
    {"svg", "SVG", "image/svg+xml", false,
     "write the strokes as an SVG image",
     [](const std::vector<Stroke>& strokes, const ImageOptions& image, std::string& contents) {
         contents = SignatureSvg(strokes, image);
         return true;
     }},
    {"png", "PNG", "image/png", true,
     "write them as a PNG image (anti-aliased, white background)",
     [](const std::vector<Stroke>& strokes, const ImageOptions& image, std::string& contents) {
         return SignaturePng(strokes, image, contents);
     }},
    {"json", "JSON", "application/json", false,
     "write them as JSON: {\"pad_range\": 1024, \"strokes\":\n"
     "[[{\"x\", \"y\", \"t\"}, ...], ...]}, t in ms since the start\n"
     "when the point's report arrived",
     [](const std::vector<Stroke>& strokes, const ImageOptions&, std::string& contents) {
         contents = SignatureJson(strokes);
         return true;
     }},
};
// clang-format on

// "a, b or c"
std::string JoinedWithOr(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    }
    return text;
}

}  // namespace

std::span<const SignatureFormat> SignatureFormats() { return FORMATS; }

const SignatureFormat* FindSignatureFormat(std::string_view name) {
    const auto found = std::find_if(std::begin(FORMATS), std::end(FORMATS),
                                    [name](const SignatureFormat& format) { return name == format.name; });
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
