// The trace's line: time since load in seconds with microseconds, the
// thread's number, the link or "-", the event, then its facts or bytes;
// every field one word, so that a path or a value can neither split a field
// nor begin a line of its own.

#include "trace/trace_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace tavro::trace {
namespace {

using std::chrono::microseconds;

struct LineCase {
    const char* name;
    int64_t micros;
    unsigned thread;
    const char* link;
    const char* event;
    std::vector<Fact> facts;
    std::vector<uint8_t> bytes;
    const char* expected;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class TraceLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(TraceLineTest, IsLaidOut) {
    const LineCase& c = GetParam();
    TraceLine line(microseconds(c.micros), c.thread, c.link, c.event);
    for (const Fact& fact : c.facts) {
        line.Add(fact);
    }
    line.AddHex(c.bytes.data(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(std::string(line.Text()), c.expected);
}

// clang-format off
const LineCase LINE_CASES[] = {
    {"AtLoad", 0, 1, nullptr, "trace-started", {{"level", 0, "frames"}}, {},
     "0.000000 1 - trace-started level=frames\n"},
    {"Frame", 1500000, 3, "/dev/ttyS0", "frame-written", {}, {0x02, 0x03, 0x00, 0x78, 0x46, 0x01, 0x3F, 0xBF, 0x03},
     "1.500000 3 /dev/ttyS0 frame-written 02 03 00 78 46 01 3f bf 03\n"},
    {"HoursIn", 12345678901, 12, "\\\\.\\COM3", "reply-timed-out", {}, {},
     "12345.678901 12 \\\\.\\COM3 reply-timed-out\n"},
    {"Microseconds", 7, 2, "/dev/hidraw0", "opened", {}, {},
     "0.000007 2 /dev/hidraw0 opened\n"},
    {"EmptyLinkIsNone", 1, 1, "", "open", {{"interface", 0, "USBHID"}}, {},
     "0.000001 1 - open interface=USBHID\n"},
    {"Numbers", 2000000, 1, "/dev/pts/4", "capture-ended", {{"reports", 42}, {"dropped-bytes", 18446744073709551615u}}, {},
     "2.000000 1 /dev/pts/4 capture-ended reports=42 dropped-bytes=18446744073709551615\n"},
    {"SpaceInLinkStaysOneWord", 0, 1, "/dev/serial/by-id/usb-My Pad", "opened", {}, {},
     "0.000000 1 /dev/serial/by-id/usb-My_Pad opened\n"},
    {"NewlineInTextStaysInTheLine", 0, 1, nullptr, "unknown-level", {{"TAVRO_LOG_LEVEL", 0, "pen\n0.0 1 - x"}}, {},
     "0.000000 1 - unknown-level TAVRO_LOG_LEVEL=pen_0.0_1_-_x\n"},
    {"EmptyText", 0, 1, nullptr, "open", {{"interface", 0, ""}}, {},
     "0.000000 1 - open interface=\n"},
    {"TimeBeforeStartIsZero", -5, 1, nullptr, "open", {}, {},
     "0.000000 1 - open\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, TraceLineTest, testing::ValuesIn(LINE_CASES),
                         [](const testing::TestParamInfo<LineCase>& param_info) { return param_info.param.name; });

// The longest reply there is, 512 bytes, fits a line whole.
TEST(TraceLineLength, TheLongestReplyFitsWhole) {
    const std::vector<uint8_t> reply(512, 0xAB);
    TraceLine line(microseconds(0), 1, "/dev/ttyS0", "reply-read");
    line.AddHex(reply.data(), static_cast<int>(reply.size()));
    const std::string text(line.Text());
    EXPECT_EQ(text.size(), std::string("0.000000 1 /dev/ttyS0 reply-read").size() + 3 * reply.size() + 1);
    EXPECT_EQ(text.substr(text.size() - 4), " ab\n");
}

// Bytes past the buffer are left off, and the line says so and still ends.
TEST(TraceLineLength, ALineTooLongIsCutAndMarked) {
    const std::vector<uint8_t> bytes(TraceLine::CAPACITY, 0xCD);
    TraceLine line(microseconds(0), 1, "/dev/ttyS0", "pen-reports");
    line.AddHex(bytes.data(), static_cast<int>(bytes.size()));
    line.Add({"after", 1});
    const std::string text(line.Text());
    EXPECT_LE(text.size(), TraceLine::CAPACITY);
    EXPECT_EQ(text.substr(text.size() - 5), " ...\n");
    EXPECT_EQ(text.find("after"), std::string::npos);
    EXPECT_EQ(text.find('\n'), text.size() - 1);
}

}  // namespace
}  // namespace tavro::trace
