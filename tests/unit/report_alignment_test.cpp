// Where a report, and so a reply frame, may begin in a serial pen stream:
// every fifth byte while the reports follow each other, anywhere once a
// byte there could not begin one, until two report starts five bytes apart.

#include "capture/report_alignment.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tavro {
namespace {

struct AlignmentCase {
    const char* name;
    std::vector<uint8_t> stream;
    // For each byte of the stream, and the byte behind it: 'b' where a
    // report may begin, '.' where it may not.
    std::string boundaries;
};

void PrintTo(const AlignmentCase& c, std::ostream* os) { *os << c.name; }

class ReportAlignmentTest : public testing::TestWithParam<AlignmentCase> {};

TEST_P(ReportAlignmentTest, FollowsTheReports) {
    const AlignmentCase& c = GetParam();
    ReportAlignment alignment;
    std::string seen;
    for (const uint8_t byte : c.stream) {
        seen += alignment.AtBoundary() ? 'b' : '.';
        alignment.Pass(byte);
    }
    seen += alignment.AtBoundary() ? 'b' : '.';
    EXPECT_EQ(seen, c.boundaries);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Streams, ReportAlignmentTest,
    testing::Values(
        AlignmentCase{"ReportsWithFrameBytesInTheirFreeBytes",
                      {0x80, 0x02, 0x01, 0x00, 0x90, 0x90, 0x90, 0x03, 0xFF, 0x02},
                      "b....b....b"},
        AlignmentCase{"ByteThatBeginsNoReportPutsItOutOfStep", {0x90, 0x01, 0x02, 0x03, 0x04, 0x02, 0x41},
                      "b....bbb"},
        AlignmentCase{"TwoReportStartsFiveApartPutItBackInStep",
                      {0x55, 0x90, 0x01, 0x02, 0x03, 0x04, 0x80, 0x01, 0x02, 0x03, 0x04, 0x90},
                      "bbbbbbb....b."},
        AlignmentCase{"ReportStartsCloserThanFiveLeaveItOutOfStep", {0x55, 0x90, 0x90, 0x80, 0x01, 0x02},
                      "bbbbbbb"}),
    [](const testing::TestParamInfo<AlignmentCase>& param_info) { return param_info.param.name; });
// clang-format on

TEST(ReportAlignment, ResetGoesBackToAReportsFirstByte) {
    ReportAlignment alignment;
    alignment.Pass(0x90);
    EXPECT_FALSE(alignment.AtBoundary());
    alignment.Reset();
    EXPECT_TRUE(alignment.AtBoundary());
}

}  // namespace
}  // namespace tavro
