#include <gtest/gtest.h>

#include <vector>

#include "capture/capture_end.h"

using namespace tavro_tool;

namespace {

const std::vector<uint8_t> POINT = {0x90, 0x00, 0x10, 0x10, 0x00};
const std::vector<uint8_t> PEN_UP = {0x80, 0x00, 0x00, 0x00, 0x00};

// The pen state the builder is left in.
enum class Pen { NeverDown, Down, UpAt1000 };

// The steps build on each other: UpAt1000 first takes the point at 500 and then the pen-up at
// 1000, so that a stroke exists before the pen lifts.
StrokeBuilder BuilderWith(Pen pen) {
    StrokeBuilder builder;
    if (pen != Pen::NeverDown) {
        builder.TakeChunk(POINT.data(), POINT.size(), 500);
    }
    if (pen == Pen::UpAt1000) {
        builder.TakeChunk(PEN_UP.data(), PEN_UP.size(), 1000);
    }
    return builder;
}

struct EndCase {
    const char* name;
    bool interrupted;
    bool driver_ended;
    int64_t elapsed_ms;
    Pen pen;
    // The time limit comes first, then the idle limit, both in seconds, while elapsed_ms is in
    // milliseconds.
    CaptureLimits limits;
    std::optional<CaptureEnd> expected;
};

class CaptureEndRule : public testing::TestWithParam<EndCase> {};

TEST_P(CaptureEndRule, Decides) {
    const EndCase& c = GetParam();
    const StrokeBuilder builder = BuilderWith(c.pen);
    EXPECT_EQ(CaptureEndReason({c.interrupted, c.driver_ended, c.elapsed_ms, builder}, c.limits), c.expected);
}

// Limits are inclusive. With the pen up since 1000 ms and an idle limit of 0.5 s, 1499 runs on and
// 1500 ends the capture.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureEndRule,
    testing::Values(
        EndCase{"NoLimitsRunsOn", false, false, 600000, Pen::UpAt1000, {}, std::nullopt},
        EndCase{"Interrupt", true, false, 10, Pen::NeverDown, {}, CaptureEnd::Interrupted},
        EndCase{"InterruptBeforeTheDriversEnd", true, true, 10, Pen::NeverDown, {}, CaptureEnd::Interrupted},
        EndCase{"DriverEnded", false, true, 10, Pen::NeverDown, {}, CaptureEnd::DriverEnded},
        EndCase{"BeforeTheTimeLimit", false, false, 1999, Pen::Down, {2.0, std::nullopt}, std::nullopt},
        EndCase{"AtTheTimeLimit", false, false, 2000, Pen::Down, {2.0, std::nullopt}, CaptureEnd::TimeLimit},
        EndCase{"IdleNeedsAStroke", false, false, 60000, Pen::NeverDown, {std::nullopt, 1.0}, std::nullopt},
        EndCase{"NotIdleWhileThePenIsDown", false, false, 60000, Pen::Down, {std::nullopt, 1.0}, std::nullopt},
        EndCase{"PenUpNotLongEnough", false, false, 1499, Pen::UpAt1000, {std::nullopt, 0.5}, std::nullopt},
        EndCase{"PenUpLongEnough", false, false, 1500, Pen::UpAt1000, {std::nullopt, 0.5}, CaptureEnd::PenIdle},
        EndCase{"TimeLimitBeforeIdle", false, false, 5000, Pen::UpAt1000, {3.0, 0.5}, CaptureEnd::TimeLimit}),
    [](const testing::TestParamInfo<EndCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
