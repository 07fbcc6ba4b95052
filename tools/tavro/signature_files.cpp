/*
 * Checks the places for the signature files before a capture and writes the files after it, in the
 * order SVG, PNG, JSON. Both steps skip empty paths and stop at the first failure. The check
 * creates nothing and holds only for that moment, so a write can still fail later.
 */
#include "signature_files.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "json_writer.h"
#include "png_writer.h"
#include "svg_writer.h"

namespace tavro_tool {
namespace {

namespace fs = std::filesystem;

// Why path cannot be written; "" when it can.
std::string WhyNotWritable(const std::string& path) {
    std::error_code failure;
    // The error_code overload does not throw; a missing file gives a not-found status and falls
    // through to the directory check.
    const fs::file_status status = fs::status(path, failure);
    if (fs::is_directory(status)) {
        return "it is a directory";
    }
    if (fs::exists(status)) {
        return access(path.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
    }
    const fs::path parent = fs::path(path).parent_path();
    // A bare "sig.svg" has an empty parent and means the current directory; "out/sig.svg" gives
    // "out".
    const std::string directory = parent.empty() ? "." : parent.string();
    if (!fs::is_directory(directory, failure)) {
        return "no directory " + directory;
    }
    // Creating a file needs both write and search permission on its directory.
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
    using Writer = std::function<bool(const std::string&)>;
    // The lambdas hold strokes and image by reference, which is enough because they run only
    // within this call.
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
            // Files written earlier in the loop stay on disk: when the PNG fails, the SVG is kept
            // and the JSON is not tried.
            error = "could not write " + path;
            return false;
        }
        std::printf("wrote %s\n", path.c_str());
    }
    return true;
}

}  // namespace tavro_tool
