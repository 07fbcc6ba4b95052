#include "signature_files.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "file_replacement.h"
#include "json_writer.h"
#include "png_writer.h"
#include "svg_writer.h"

namespace tavro_tool {
namespace {

namespace fs = std::filesystem;

// Why path cannot be written; "" when it can. A link is never followed,
// and only a regular file is replaced.
std::string WhyNotWritable(const std::string& path) {
    std::error_code failure;
    const fs::file_status status = fs::symlink_status(path, failure);
    if (fs::is_symlink(status)) {
        return "it is a symbolic link";
    }
    if (fs::is_directory(status)) {
        return "it is a directory";
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return "it is not a regular file";
    }
    if (fs::exists(status) && access(path.c_str(), W_OK) != 0) {
        return std::strerror(errno);
    }
    const fs::path parent = fs::path(path).parent_path();
    const std::string directory = parent.empty() ? "." : parent.string();
    if (!fs::is_directory(directory, failure)) {
        return "no directory " + directory;
    }
    return access(directory.c_str(), W_OK | X_OK) == 0 ? "" : directory + ": " + std::strerror(errno);
}

}  // namespace

bool CheckSignatureFiles(const SignatureFiles& files, std::string& error) {
    for (const std::string& path : {files.svg, files.png, files.json}) {
        if (path.empty()) {
            continue;
        }
        const std::string reason = WhyNotWritable(path);
        if (!reason.empty()) {
            error = "cannot write " + path + " (" + reason + "); nothing captured";
            return false;
        }
    }
    return true;
}

bool WriteSignatureFiles(const SignatureFiles& files, const std::vector<Stroke>& strokes, const ImageOptions& image,
                         std::string& error) {
    using Contents = std::function<bool(std::string&)>;
    const std::array<std::pair<std::string, Contents>, 3> outputs = {{
        {files.svg,
         [&](std::string& text) {
             text = SignatureSvg(strokes, image);
             return true;
         }},
        {files.png, [&](std::string& text) { return SignaturePng(strokes, image, text); }},
        {files.json,
         [&](std::string& text) {
             text = SignatureJson(strokes);
             return true;
         }},
    }};
    error.clear();
    for (const auto& [path, contents] : outputs) {
        if (path.empty()) {
            continue;
        }
        std::string text;
        std::string failure;
        if (!contents(text)) {
            failure = "could not draw " + path;
        } else if (ReplaceRegularFile(path, text, failure)) {
            std::printf("wrote %s\n", path.c_str());
            continue;
        }
        error += (error.empty() ? "" : "; ") + failure;
    }
    return error.empty();
}

}  // namespace tavro_tool
