// tavro capture: a signature from the pad into files, one for each format asked for.

#include "commands/commands.h"
#include "pad/driver_library.h"
#include "pad/pad_connection.h"
#include "pad/signature_capture.h"
#include "ink/signature_files.h"
#include "pad/pad_identity.h"
#include "record/quality_check.h"
#include "record/record_proof.h"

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
    std::optional<tavro_record::QualityRequirements> required;
    if (options.values.count("require") != 0) {
        required.emplace();
        if (!tavro_record::ParseQualityRequirements(TextOption(options, "require", ""), *required, error)) {
            return FailUsage(error);
        }
    }
    tavro_record::RecordProof proof;
    if (!CheckSignatureFiles(files, error) ||
        !tavro_record::PrepareRecordProof(TextOption(options, "bind", ""), TextOption(options, "sign-key", ""), proof,
                                          error)) {
        return Fail(error);
    }
    const std::unique_ptr<DriverLibrary> driver = LoadDriver(TextOption(options, "driver", ""), error);
    CaptureResult result;
    if (!driver || !CaptureSignature(*driver, link, limits, result, error)) {
        return Fail(error);
    }
    CapturedSignature signature = SignatureOfCapture(*driver, link, result);
    if (required) {
        signature.record.quality = tavro_record::CheckQuality(signature.record.strokes, *required);
        if (!signature.record.quality->Passed()) {
            return Fail("signature refused: " + signature.record.quality->failure + "; nothing written");
        }
    }
    if (!tavro_record::ProveRecord(signature.record, proof, error) ||
        !WriteSignatureFiles(files, signature, image, error)) {
        return Fail(error);
    }
    return EXIT_OK;
}

}  // namespace tavro_tool
