#pragma once

// When a capture ends: the rules, apart from the threads that run it.

#include <cstdint>
#include <optional>

#include "ink/pen_strokes.h"

namespace tavro_tool {

struct CaptureLimits {
    std::optional<double> seconds;       // end this long after the start
    std::optional<double> idle_seconds;  // end once the pen has been up this long after a stroke
};

enum class CaptureEnd { Interrupted, DriverEnded, TimeLimit, PenIdle };

struct CaptureSituation {
    bool interrupted;   // Ctrl-C
    bool driver_ended;  // Tavro_StartCapture returned on its own
    int64_t elapsed_ms;
    const StrokeBuilder& strokes;
};

// The first reason that holds, in the order of CaptureEnd; empty while the
// capture goes on.
std::optional<CaptureEnd> CaptureEndReason(const CaptureSituation& situation, const CaptureLimits& limits);

}  // namespace tavro_tool
