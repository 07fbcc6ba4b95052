/*
 * Checks when PenDataRateHint warns that a serial line is too slow for the pad's pen reports and
 * what the warning says.
 */
#include <gtest/gtest.h>

#include "setup/line_capacity.h"

namespace tavro_tool {
namespace {

// A byte costs a start bit, its data bits, the parity bit if there is one, and the stop bits. So
// 9600 baud with 8 data bits, no parity and 1 stop bit carries 9600 / 10 = 960 bytes a second, and
// 10999 with 12 bits a byte carries 916, rounded down from 916.6.
TEST(PenDataRateHint, SpeaksOnlyWhenTheLineCannotCarry200ReportsASecond) {
    struct Case {
        int32_t baud_rate;
        int32_t byte_size;
        bool parity;
        int32_t stop_bits;
        const char* carried;  // nullptr: no hint
    };
    // clang-format off
    const Case cases[] = {
        {9600, 8, false, 1, "960 bytes"},
        {10000, 8, false, 1, nullptr},   // exactly the 1000 bytes a second
        {10999, 8, true, 2, "916 bytes"}, // 12 bits a byte
        {11000, 8, true, 1, nullptr},    // 11 bits a byte
        {19200, 8, false, 1, nullptr},
        {2400, 7, true, 1, "240 bytes"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string hint = PenDataRateHint(c.baud_rate, c.byte_size, c.parity, c.stop_bits);
        if (c.carried == nullptr) {
            EXPECT_EQ(hint, "") << c.baud_rate;
        } else {
            EXPECT_NE(hint.find(std::to_string(c.baud_rate) + " baud carries " + c.carried), std::string::npos) << hint;
            EXPECT_NE(hint.find("19200"), std::string::npos) << hint;
        }
    }
}

}  // namespace
}  // namespace tavro_tool
