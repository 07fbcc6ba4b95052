#pragma once

// One capture through the driver: Tavro_StartCapture runs on a worker thread
// while this thread decodes the pen data, shows progress and decides when to
// end; then Tavro_ExitCapture from here and the worker is joined. The link
// must be open; it stays open.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "capture/capture_end.h"
#include "loader/driver_exports.h"
#include "ink/pen_strokes.h"
#include "cli/progress_line.h"

namespace tavro_tool {

struct CaptureResult {
    std::vector<Stroke> strokes;
    // When each ended stroke's pen went up (StrokeBuilder::PenUpTimes).
    std::vector<double> pen_up_times;
    size_t point_count;
    CaptureEnd end;
    // What Tavro_StartCapture returned; it tells why when end is DriverEnded.
    TavroResultCode start_result;
    // Pen data the driver dropped during the capture, because this program
    // fell behind; absent when the driver does not count it.
    std::optional<uint32_t> dropped_pen_bytes;
    // When the capture was started and when it had ended, in UTC.
    std::chrono::system_clock::time_point started;
    std::chrono::system_clock::time_point ended;
    // The pad's version text, asked for before the capture; empty when the
    // pad did not give it.
    std::optional<std::string> version_text;
};

CaptureResult RunCapture(const driver_loader::DriverExports& driver, const CaptureLimits& limits,
                         ProgressLine& progress);

}  // namespace tavro_tool
