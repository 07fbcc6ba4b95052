// tavro capture: a signature from the pad into files, one for each format asked for.

#include "commands/commands.h"
#include "pad/driver_library.h"
#include "pad/pad_connection.h"
#include "pad/signature_capture.h"
#include "ink/image_option_reader.h"
#include "ink/signature_files.h"
#include "pad/pad_identity.h"
#include "record/quality_check.h"
#include "record/record_proof.h"

namespace tavro_tool {
// Does the checks that need no pad first: options, then output files and proof inputs, and only
// then loads the driver and captures. A mistake found there ends the command before anyone has
// signed. Bad option text goes through FailUsage, later failures through Fail.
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
        // The format's name is also its option's name; an option not given leaves the path empty.
        files.push_back({format.name, TextOption(options, format.name, "")});
    }
    std::optional<tavro_record::QualityRequirements> required;
    // required stays empty without --require, and the quality check below is then skipped.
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
    // The null test comes first, since *driver is used in the same condition.
    if (!driver || !CaptureSignature(*driver, link, limits, result, error)) {
        return Fail(error);
    }
    CapturedSignature signature = SignatureOfCapture(*driver, link, result);
    if (required) {
        // Stored in the record before ProveRecord and the writing, so both get the result. A
        // failed check returns before either.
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
