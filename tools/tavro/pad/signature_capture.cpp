#include "pad/signature_capture.h"

#include <cstdio>

#include "cli/interrupt.h"
#include "pad/pad_connection.h"
#include "cli/result_text.h"

namespace tavro_tool {

bool CaptureSignature(const DriverLibrary& driver, const std::string& link, const CaptureLimits& limits,
                      CaptureResult& result, std::string& error) {
    if (!OpenPadConnection(driver, link, error)) {
        return false;
    }
    {
        const PadConnectionCloser closer(driver);
        InstallInterruptHandler();
        std::printf("capturing over %s; Ctrl-C ends the capture\n", link.c_str());
        ProgressLine progress(stdout);
        result = RunCapture(driver.Exports(), limits, progress);
    }
    if (result.dropped_pen_bytes && *result.dropped_pen_bytes > 0) {
        std::fprintf(stderr,
                     "tavro: the driver dropped %u bytes of pen data (about %u reports): this program fell "
                     "behind the pad\n",
                     *result.dropped_pen_bytes, *result.dropped_pen_bytes / 5);
    }
    if (result.end == CaptureEnd::DriverEnded) {
        error = "the capture ended in the driver: " + ResultMeaning(result.start_result);
        return false;
    }
    return true;
}

}  // namespace tavro_tool
