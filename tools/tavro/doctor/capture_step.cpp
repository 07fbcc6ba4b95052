/*
 * Runs a pen capture for a set time and turns what arrived into the facts and verdicts of one
 * step. CheckCapture starts a CaptureThread whose callback counts the data under a mutex, and
 * RunFor waits on this thread until time, driver or Ctrl-C ends the run. The capture's result, the
 * dropped bytes and the counts are judged after End, and state.driver must be set before any of
 * this.
 */
#include "doctor/capture_step.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "capture/capture_thread.h"
#include "cli/interrupt.h"
#include "cli/result_text.h"
#include "doctor/pen_data_count.h"
#include "doctor/reason_remedy.h"

namespace tavro_tool {
namespace {

// With the share below, the warning starts under 200 * 0.9 = 180 reports a second.
constexpr double PEN_REPORTS_PER_SECOND = 200.0;
// A rate under this share of the pad's is the line falling behind.
constexpr double LOWEST_RATE_SHARE = 0.9;
// Fewer reports than this say too little about the rate.
constexpr size_t REPORTS_FOR_A_RATE = 20;

std::string RateText(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", rate);
    return text;
}

// Counts on the capture's thread, read here once it has ended.
struct SharedCount {
    std::mutex mutex;
    PenDataCount count;
};

// At most one verdict comes from here, the gravest first. Damaged bytes are judged before the
// rate, because lost reports would also lower it and the remedy would then point the wrong way. As
// an example, 100 reports at 150 a second give a warning, while 19 reports at that rate give none.
void Judge(const PenDataCount& count, DoctorStep& step) {
    const double rate = count.FlowingRate();
    step.Fact("reports", std::to_string(count.Reports()) + " (" + std::to_string(count.Points()) + " points, " +
                             std::to_string(count.PenUps()) + " pen-ups)");
    step.Fact("rate", RateText(rate) + " reports a second while the pen data flowed");
    step.Fact("damaged bytes", std::to_string(count.DamagedBytes()));
    if (count.DamagedBytes() > 0) {
        step.Fail(std::to_string(count.DamagedBytes()) + " bytes of pen data were no whole pen report",
                  "check the line settings against the pad's (baud rate, parity, stop bits) and the cable");
    } else if (count.Reports() == 0) {
        // Only a warning: a pad nobody drew on looks the same as one whose pen data is lost.
        step.Warn("no pen data came", "draw on the pad while tavro doctor --capture runs");
    } else if (count.Reports() >= REPORTS_FOR_A_RATE && rate < PEN_REPORTS_PER_SECOND * LOWEST_RATE_SHARE) {
        step.Warn("the pen data came at " + RateText(rate) + " reports a second, not the pad's 200",
                  "use a faster baud rate (19200 or more) or another adapter");
    }
}

// Waits until the capture has run for seconds, has ended by itself, or
// Ctrl-C asked to end it; the seconds it ran.
double RunFor(const CaptureThread& capture, double seconds) {
    using Clock = std::chrono::steady_clock;
    // The wait is cut into slices because it watches the capture, not the interrupt; Ctrl-C is
    // thus seen within about a tenth of a second.
    constexpr std::chrono::milliseconds LOOK_AT_INTERRUPT{100};
    const Clock::time_point start = Clock::now();
    const Clock::time_point until =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (Clock::time_point now = start; now < until && !InterruptRequested(); now = Clock::now()) {
        // Rounded up, so a last 0.4 ms waits 1 ms; cut down to 0 it would make the loop spin until
        // the time is over.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        if (capture.WaitEnded(std::min(left, LOOK_AT_INTERRUPT))) {
            break;
        }
    }
    // The time measured, which is shorter than asked when the capture or Ctrl-C ended it early.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void DroppedFacts(const driver_loader::DriverExports& exports, DoctorStep& step) {
    // A driver without this export gives no fact at all, rather than a 0 nobody counted.
    if (exports.get_dropped_pen_bytes == nullptr) {
        return;
    }
    uint32_t dropped = 0;
    exports.get_dropped_pen_bytes(&dropped);
    step.Fact("dropped bytes", std::to_string(dropped));
    if (dropped > 0) {
        step.Warn("the driver dropped " + std::to_string(dropped) + " bytes of pen data that were not taken in time",
                  "the machine was too busy: close other programs and try again");
    }
}

}  // namespace

DoctorStep CheckCapture(double seconds, DoctorState& state) {
    DoctorStep step{"capture"};
    const driver_loader::DriverExports& exports = state.driver->Exports();
    InstallInterruptHandler();
    // Outside the block below, because the callback holds a reference to it and it must outlive
    // the capture.
    SharedCount shared;
    {
        CaptureThread capture(exports, [&shared](const uint8_t* data, size_t count) {
            const std::lock_guard<std::mutex> hold(shared.mutex);
            shared.count.Add(data, count, PenDataCount::Clock::now());
        });
        const double ran = RunFor(capture, seconds);
        // Read before End, as afterwards a capture the driver broke off could not be told from one
        // stopped here.
        const bool ended_by_driver = capture.Ended();
        capture.End();
        step.Fact("seconds", RateText(ran) + (InterruptRequested() ? " (ended on Ctrl-C)" : ""));
        if (ended_by_driver && capture.Result() != RESULT_SUCCESS) {
            // The driver's own reason is preferred; when it is empty, the meaning of the result
            // code stands in for it.
            const std::string reason = driver_loader::FailureReason(exports, TAVRO_EXPORT_START_CAPTURE);
            step.Fail("Tavro_StartCapture gave " + std::to_string(capture.Result()) + " (" +
                          (reason.empty() ? ResultMeaning(capture.Result()) : reason) + ")",
                      RemedyForReason(reason, "unplug the pad and plug it in again, then run tavro doctor again"));
        }
    }
    DroppedFacts(exports, step);
    const std::lock_guard<std::mutex> hold(shared.mutex);
    shared.count.Finish();
    Judge(shared.count, step);
    return step;
}

}  // namespace tavro_tool
