// Device names such as "hidraw3": the number after the prefix, or nothing.

#include "platform/linux/numbered_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct NameCase {
    std::string name;
    std::optional<unsigned long> number;
};

TEST(NumberedNames, OnlyDigitsAfterThePrefixAndAFittingNumber) {
    // 18446744073709551615 is 2^64 - 1, the largest 64-bit unsigned long; one more must give
    // nothing, not wrap to 0. The sign and space rows rule out a bare strtoul, which accepts "+1",
    // "-1" and " 1".
    const NameCase cases[] = {
        {"hidraw0", 0},
        {"hidraw10", 10},
        {"hidraw007", 7},
        {"hidraw18446744073709551615", 18446744073709551615ul},
        {"hidraw18446744073709551616", std::nullopt},
        {"hidraw" + std::string(400, '9'), std::nullopt},
        {"hidraw", std::nullopt},
        {"hidrawx", std::nullopt},
        {"hidraw1x", std::nullopt},
        {"hidraw+1", std::nullopt},
        {"hidraw-1", std::nullopt},
        {"hidraw 1", std::nullopt},
        {"hiddev1", std::nullopt},
        {"Hidraw1", std::nullopt},
    };
    // The name printed on failure tells which row broke, as all share one test.
    for (const NameCase& c : cases) {
        EXPECT_EQ(platform::NumberAfterPrefix(c.name, "hidraw"), c.number) << c.name;
    }
}

}  // namespace
