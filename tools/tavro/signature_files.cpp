#include "signature_files.h"

#include <array>
#include <cstdio>
#include <functional>

#include "json_writer.h"
#include "png_writer.h"
#include "svg_writer.h"

namespace tavro_tool {

bool WriteSignatureFiles(const SignatureFiles& files, const std::vector<Stroke>& strokes, const ImageOptions& image,
                         std::string& error) {
    using Writer = std::function<bool(const std::string&)>;
    const std::array<std::pair<std::string, Writer>, 3> outputs = {{
        {files.svg, [&](const std::string& path) { return WriteSvgFile(path, strokes, image); }},
        {files.png, [&](const std::string& path) { return WritePngFile(path, strokes, image); }},
        {files.json, [&](const std::string& path) { return WriteJsonFile(path, strokes); }},
    }};
    for (const auto& [path, write] : outputs) {
        if (path.empty()) {
            continue;
        }
        if (!write(path)) {
            error = "could not write " + path;
            return false;
        }
        std::printf("wrote %s\n", path.c_str());
    }
    return true;
}

}  // namespace tavro_tool
