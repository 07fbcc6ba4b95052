// tavro demo: the whole path from pad to picture without a pad. The
// simulator serves a pseudo-terminal; a private copy of the driver library,
// configured for that line, captures its sample signature.

#include <cstdio>
#include <filesystem>

#include "commands/commands.h"
#include "pad/driver_library.h"
#include "files/private_directory.h"
#include "pty_server.h"
#include "pad/signature_capture.h"
#include "ink/signature_files.h"
#include "pad/pad_identity.h"

namespace tavro_tool {
namespace {

// The rate written into the private configuration, so the driver copy opens the simulator's line
// with it.
constexpr int DEMO_BAUD_RATE = 115200;
constexpr double DEMO_IDLE_SECONDS = 1.0;
constexpr double DEMO_TIME_LIMIT_SECONDS = 60.0;
// Copies the driver library into directory and loads the copy.
std::unique_ptr<DriverLibrary> LoadPrivateCopy(const std::string& source, const std::string& directory,
                                               std::string& error) {
    const std::string chosen = ChooseDriverPath(source, error);
    if (chosen.empty()) {
        return nullptr;
    }
    // The copy gets the driver's standard file name whatever the chosen file is called, and lands
    // in the directory that also receives the configuration.
    const std::filesystem::path copy = std::filesystem::path(directory) / DRIVER_FILE_NAME;
    std::error_code failure;
    // Without copy options an existing target is an error, so this relies on the directory holding
    // no driver yet.
    std::filesystem::copy_file(chosen, copy, failure);
    if (failure) {
        error = "could not copy " + chosen + " to " + copy.string() + ": " + failure.message();
        return nullptr;
    }
    return DriverLibrary::Load(copy.string(), error);
}

}  // namespace

int RunDemoCommand(const CommandOptions& options) {
    std::string error;
    // The overall limit comes first, then the idle time; --seconds changes only the former.
    CaptureLimits limits{DEMO_TIME_LIMIT_SECONDS, DEMO_IDLE_SECONDS};
    if (!NumberOption(options, "seconds", limits.seconds, error)) {
        return FailUsage(error);
    }
    // Run in /tmp, --out a/../b becomes /tmp/b. This works on the text alone and follows no
    // symbolic links.
    const std::filesystem::path out = std::filesystem::absolute(TextOption(options, "out", ".")).lexically_normal();
    std::error_code failure;
    // A directory that already exists is no failure here.
    std::filesystem::create_directories(out, failure);
    if (failure) {
        return Fail("could not make " + out.string() + ": " + failure.message());
    }

    // Declared before the pad and the driver, so on every return it is destroyed after both.
    const std::unique_ptr<PrivateDirectory> directory = PrivateDirectory::Create(error);
    if (!directory) {
        return Fail(error);
    }
    padsim::PtyPadServer pad;
    if (!pad.Start()) {
        return Fail("could not start the pad simulator on a pseudo-terminal");
    }
    std::printf("simulated pad on %s\n", pad.SlavePath().c_str());
    // The terminal's path is known only once the pad has started, and the configuration must be in
    // place before the driver copy is loaded and used.
    if (!padsim::WriteSerialConfig(directory->Path(), pad.SlavePath(), DEMO_BAUD_RATE)) {
        return Fail("could not write the configuration into " + directory->Path());
    }
    const std::unique_ptr<DriverLibrary> driver =
        LoadPrivateCopy(TextOption(options, "driver", ""), directory->Path(), error);
    CaptureResult result;
    // The null test comes first, so a failed load never reaches the capture; either failure leaves
    // its message in error.
    if (!driver || !CaptureSignature(*driver, "RS232", limits, result, error)) {
        return Fail(error);
    }
    pad.Stop();
    // Only a notice: strokes captured before the time limit or another end are still written
    // below.
    if (result.end != CaptureEnd::PenIdle) {
        std::printf("the capture ended before the sample was complete\n");
    }
    if (result.strokes.empty()) {
        return Fail("no strokes arrived from the simulated pad");
    }
    SignatureFiles files;
    // Gives signature.svg, signature.png and so on, all directly in the output directory.
    for (const char* format : {"svg", "png", "json", "inkml", "pdf"}) {
        files.push_back({format, (out / (std::string("signature.") + format)).string()});
    }
    if (!WriteSignatureFiles(files, SignatureOfCapture(*driver, "RS232", result), ImageOptions{}, error)) {
        return Fail(error);
    }
    std::printf("%zu strokes, %zu points captured\n", result.strokes.size(), result.point_count);
    return EXIT_OK;
}

}  // namespace tavro_tool
