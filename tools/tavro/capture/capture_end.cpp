#include "capture/capture_end.h"

namespace tavro_tool {
namespace {

bool TimeIsUp(const CaptureSituation& situation, const CaptureLimits& limits) {
    return limits.seconds && static_cast<double>(situation.elapsed_ms) >= *limits.seconds * 1000.0;
}

bool PenIsIdle(const CaptureSituation& situation, const CaptureLimits& limits) {
    const std::optional<double> pen_up_ms = situation.strokes.LastPenUpMs();
    return limits.idle_seconds && pen_up_ms && !situation.strokes.PenDown() &&
           static_cast<double>(situation.elapsed_ms) - *pen_up_ms >= *limits.idle_seconds * 1000.0;
}

}  // namespace

std::optional<CaptureEnd> CaptureEndReason(const CaptureSituation& situation, const CaptureLimits& limits) {
    if (situation.interrupted) {
        return CaptureEnd::Interrupted;
    }
    if (situation.driver_ended) {
        return CaptureEnd::DriverEnded;
    }
    if (TimeIsUp(situation, limits)) {
        return CaptureEnd::TimeLimit;
    }
    if (PenIsIdle(situation, limits)) {
        return CaptureEnd::PenIdle;
    }
    return std::nullopt;
}

}  // namespace tavro_tool
