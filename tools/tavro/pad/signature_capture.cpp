/*
 * Runs one capture from opening the link to closing it, and puts the driver's own reason behind a
 * failure message. The connection lives in an inner block, so it is closed before dropped data and
 * the way the capture ended are reported. result is filled even when false is returned because the
 * driver ended the capture.
 */
#include "pad/signature_capture.h"

#include <cstdio>

#include "cli/interrupt.h"
#include "pad/driver_reason.h"
#include "pad/pad_connection.h"
#include "cli/result_text.h"

namespace tavro_tool {
namespace {

// The pad's version text as Pay_GetVersion gives it, bytes as they are;
// nothing when the pad does not answer.
std::optional<std::string> VersionText(const DriverLibrary& driver) {
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE] = {};
    int32_t length = 0;
    // The length comes from the driver, so it is checked before it is used as a size: a negative
    // one would turn huge in the cast to size_t.
    if (driver.Exports().pay_get_version(text, &length) != RESULT_SUCCESS || length < 0 ||
        length > static_cast<int32_t>(sizeof text)) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

}  // namespace

bool CaptureSignature(const DriverLibrary& driver, const std::string& link, const CaptureLimits& limits,
                      CaptureResult& result, std::string& error) {
    if (!OpenPadConnection(driver, link, error)) {
        error = WithDriverReason(error, driver, TAVRO_EXPORT_PAY_OPEN);
        return false;
    }
    {
        const PadConnectionCloser closer(driver);
        InstallInterruptHandler();
        std::printf("capturing over %s; Ctrl-C ends the capture\n", link.c_str());
        // Asked while the link is open, but stored only after RunCapture, whose assignment
        // replaces the whole of result.
        const std::optional<std::string> version_text = VersionText(driver);
        ProgressLine progress(stdout);
        result = RunCapture(driver.Exports(), limits, progress);
        result.version_text = version_text;
    }
    if (result.dropped_pen_bytes && *result.dropped_pen_bytes > 0) {
        // A report is counted as 5 bytes: 1000 dropped bytes print as about 200 reports.
        std::fprintf(stderr,
                     "tavro: the driver dropped %u bytes of pen data (about %u reports): this program fell "
                     "behind the pad\n",
                     *result.dropped_pen_bytes, *result.dropped_pen_bytes / 5);
    }
    if (result.end == CaptureEnd::DriverEnded) {
        error = WithDriverReason("the capture ended in the driver: " + ResultMeaning(result.start_result), driver,
                                 TAVRO_EXPORT_START_CAPTURE);
        return false;
    }
    return true;
}

}  // namespace tavro_tool
