// Device names such as "hidraw3": the number after the prefix, or nothing.

#include "platform/linux/numbered_name.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

struct NameCase {
    std::string name;
    std::optional<unsigned long> number;
};

TEST(NumberedNames, OnlyDigitsAfterThePrefixAndAFittingNumber) {
    // The largest 64-bit unsigned long still gives a number, while one more, or 400 nines, gives
    // none: a number that does not fit is a miss, not a wrapped or clamped value. A sign or a
    // space before the digits is a miss too, but leading zeros are allowed, so 007 gives 7.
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
    for (const NameCase& c : cases) {
        EXPECT_EQ(platform::NumberAfterPrefix(c.name, "hidraw"), c.number) << c.name;
    }
}

// In the order of the numbers, not of the names; other entries are left out.
TEST(NumberedNames, ByNumber) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's directory.
    const fs::path sys = fs::temp_directory_path() / ("numbered_names_" + std::to_string(getpid()));
    const fs::path hidraw = sys / platform::HIDRAW_CLASS_DIRECTORY;
    // Sorted as text, hidraw10 would come before hidraw2, so these names tell the two orders
    // apart.
    for (const char* name : {"hidraw10", "hidraw2", "hidrawx", "hidraw0", "hiddev1", "hidraw"}) {
        fs::create_directories(hidraw / name);
    }
    // A plain file is listed like the directories: the name decides, not the kind of entry.
    std::ofstream(hidraw / "hidraw1");
    const std::vector<std::string> expected = {"hidraw0", "hidraw1", "hidraw2", "hidraw10"};
    EXPECT_EQ(platform::HidrawNames(sys.string()), expected);
    EXPECT_EQ(platform::HidrawNames((sys / "none").string()), std::vector<std::string>{}) << "no sysfs class: none";
    fs::remove_all(sys);
}

}  // namespace
