// tavro capture: a signature from the pad into files, one for each format asked for.

#include "commands/commands.h"
#include "pad/driver_library.h"
#include "pad/pad_connection.h"
#include "pad/signature_capture.h"
#include "ink/signature_files.h"

namespace tavro_tool {
namespace {

bool ReadImageOptions(const CommandOptions& options, ImageOptions& image, std::string& error) {
    std::optional<long> width = image.width;
    if (!WholeNumberOption(options, "width", 1, MAX_IMAGE_WIDTH, width)) {
        error = "--width is 1 to " + std::to_string(MAX_IMAGE_WIDTH) + " pixels, not '" +
                TextOption(options, "width", "") + "'";
        return false;
    }
    std::optional<double> pen_width = image.pen_width;
    if (!NumberOption(options, "pen-width", pen_width, error)) {
        return false;
    }
    image.width = static_cast<int>(*width);
    image.pen_width = *pen_width;
    return true;
}

}  // namespace

int RunCaptureCommand(const CommandOptions& options) {
    std::string error;
    std::string link;
    CaptureLimits limits;
    ImageOptions image;
    if (!LinkOption(options, link, error) || !NumberOption(options, "seconds", limits.seconds, error) ||
        !NumberOption(options, "idle", limits.idle_seconds, error) || !ReadImageOptions(options, image, error)) {
        return FailUsage(error);
    }
    SignatureFiles files;
    for (const SignatureFormat& format : SignatureFormats()) {
        files.push_back({format.name, TextOption(options, format.name, "")});
    }
    if (!CheckSignatureFiles(files, error)) {
        return Fail(error);
    }
    const std::unique_ptr<DriverLibrary> driver = LoadDriver(TextOption(options, "driver", ""), error);
    CaptureResult result;
    if (!driver || !CaptureSignature(*driver, link, limits, result, error) ||
        !WriteSignatureFiles(files, result.strokes, image, error)) {
        return Fail(error);
    }
    return EXIT_OK;
}

}  // namespace tavro_tool
