/*
 * Checks before a capture that the requested files can be written, and writes them after it. The
 * check stops at the first file that fails, while the writing goes on past failures and collects
 * their messages. The check does not reserve anything, so a path that passed can still fail when
 * it is written.
 */
#include "ink/signature_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files/file_replacement.h"

namespace tavro_tool {
namespace {

namespace fs = std::filesystem;

// Why path cannot be written; "" when it can. A link is never followed,
// and only a regular file is replaced.
std::string WhyNotWritable(const std::string& path) {
    std::error_code failure;
    // symlink_status looks at the link itself; status would follow it and report on its target.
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
    // A bare name such as "sig.svg" has no parent path, so the current directory is checked for
    // it.
    const fs::path parent = fs::path(path).parent_path();
    const std::string directory = parent.empty() ? "." : parent.string();
    if (!fs::is_directory(directory, failure)) {
        return "no directory " + directory;
    }
    // A new file needs write and search permission on its directory, and so does the temporary
    // file renamed over an existing one.
    return access(directory.c_str(), W_OK | X_OK) == 0 ? "" : directory + ": " + std::strerror(errno);
}

}  // namespace

bool CheckSignatureFiles(const SignatureFiles& files, std::string& error) {
    for (const SignatureFile& file : files) {
        if (file.path.empty()) {
            continue;
        }
        const std::string reason = WhyNotWritable(file.path);
        if (!reason.empty()) {
            error = "cannot write " + file.path + " (" + reason + "); nothing captured";
            return false;
        }
    }
    return true;
}

bool WriteSignatureFiles(const SignatureFiles& files, const CapturedSignature& signature, const ImageOptions& image,
                         std::string& error) {
    // error also decides the result at the end, so text left from an earlier call would count as a
    // failure.
    error.clear();
    for (const auto& [format_name, path] : files) {
        if (path.empty()) {
            continue;
        }
        // The name is looked up for each file; an unknown one becomes a failure of that file
        // alone.
        const SignatureFormat* format = FindSignatureFormat(format_name);
        std::string contents;
        std::string failure;
        if (format == nullptr) {
            failure = "no signature format " + format_name + " for " + path;
        } else if (!format->render(signature, image, contents)) {
            failure = "could not draw " + path;
        } else if (ReplaceRegularFile(path, contents, failure)) {
            std::printf("wrote %s\n", path.c_str());
            continue;
        }
        // Reached only when this file failed, since a written file continues the loop above. Two
        // failures read "first; second".
        error += (error.empty() ? "" : "; ") + failure;
    }
    return error.empty();
}

}  // namespace tavro_tool
