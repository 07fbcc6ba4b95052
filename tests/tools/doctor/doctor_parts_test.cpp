// The doctor's parts on their own: the pen data's counts, the line's
// capacity, the udev rule's ids, the verdict.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "doctor/config_step.h"
#include "doctor/doctor_report.h"
#include "doctor/pen_data_count.h"
#include "doctor/udev_rule.h"
#include "files/private_directory.h"

using namespace tavro_tool;

namespace {

// Feeds hand-made input straight to the doctor's helpers and compares what comes back, with no
// driver loaded and no program run. Pen bytes pass through PenDataCount as timed deliveries, and
// line settings go to SlowLineProblem. Rule text made by UdevRuleFor is read back by RuleIds and
// FindInstalledUdevRule, so writer and reader are held to the same format. The tests share nothing
// that changes, but the steps inside the installed rule and verdict tests build on each other and
// must keep their order.
const std::vector<uint8_t> POINT = {0x90, 0x10, 0x20, 0x30, 0x40};
// Both samples are five bytes long, and only the first byte has its high bit set. The expected
// counts and the rate below rest on that length.
const std::vector<uint8_t> PEN_UP = {0x80, 0x00, 0x00, 0x00, 0x00};

struct PenDataCase {
    const char* name;
    // Each inner vector is handed over in one Add call, so a report can be cut at a chosen byte.
    std::vector<std::vector<uint8_t>> deliveries;
    size_t points;
    size_t pen_ups;
    // Counted in bytes, not reports: a lone 2-byte head gives 2.
    size_t damaged;
};

// Puts the parts into one delivery in the order given, so that report boundaries need not fall on
// delivery boundaries.
std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

TEST(PenDataCount, CountsWholeReportsAndDamage) {
    const std::vector<uint8_t> split_point_head(POINT.begin(), POINT.begin() + 2);
    const std::vector<uint8_t> split_point_tail(POINT.begin() + 2, POINT.end());
    const PenDataCase cases[] = {
        {"whole reports", {Joined({POINT, POINT, PEN_UP})}, 2, 1, 0},
        {"a report split over two deliveries", {Joined({POINT, split_point_head}), split_point_tail}, 2, 0, 0},
        {"a stray byte before a report", {Joined({{0x17}, POINT})}, 1, 0, 1},
        {"a report that never got whole", {Joined({POINT, split_point_head})}, 1, 0, 2},
        {"nothing", {}, 0, 0, 0},
    };
    for (const PenDataCase& c : cases) {
        PenDataCount count;
        for (const std::vector<uint8_t>& delivery : c.deliveries) {
            // The arrival time has no bearing here, as this test reads only counts and never the
            // rate.
            count.Add(delivery.data(), delivery.size(), PenDataCount::Clock::now());
        }
        // Must come before the checks: only at the end of the data is it certain that a cut report
        // will get no more bytes.
        count.Finish();
        EXPECT_EQ(count.Points(), c.points) << c.name;
        EXPECT_EQ(count.PenUps(), c.pen_ups) << c.name;
        EXPECT_EQ(count.DamagedBytes(), c.damaged) << c.name;
    }
}

// One report every 5 ms, a pause of half a second, then more: the pause is
// no part of the rate.
TEST(PenDataCount, TheRateLeavesOutThePauses) {
    using std::chrono::milliseconds;
    const PenDataCount::Clock::time_point start = PenDataCount::Clock::now();
    // The gaps are 5, 5, 5, 500, 5 and 5 ms. Without the pause, 5 gaps take 25 ms, which is 200
    // reports a second; with it, 6 gaps in 525 ms would give about 11.
    const int arrivals_ms[] = {0, 5, 10, 15, 515, 520, 525};
    PenDataCount count;
    EXPECT_EQ(count.FlowingRate(), 0.0);
    for (const int at : arrivals_ms) {
        count.Add(POINT.data(), POINT.size(), start + milliseconds(at));
    }
    EXPECT_EQ(count.Points(), 7u);
    EXPECT_DOUBLE_EQ(count.FlowingRate(), 200.0);
}

TEST(SlowLineProblem, FailsALineThatCannotCarry200ReportsASecond) {
    struct Case {
        int32_t baud_rate;
        int32_t byte_size;
        char parity;
        int32_t stop_bits;
        bool slow;
    };
    // 200 reports of 5 bytes need 1000 bytes a second. A byte costs a start bit, its data bits, a
    // parity bit unless N, and the stop bits. 8N1 takes 10 bits, so 9600 baud carries 960 bytes
    // and 10000 just enough; 8E1 and 8N2 take 11, which moves the limit to 11000.
    const Case cases[] = {
        {9600, 8, 'N', 1, true},   {10000, 8, 'N', 1, false}, {9999, 8, 'N', 1, true},    {19200, 8, 'N', 1, false},
        {11000, 8, 'E', 1, false}, {10999, 8, 'N', 2, true},  {115200, 8, 'O', 2, false}, {10000, 7, 'E', 1, false},
    };
    for (const Case& c : cases) {
        tavro::Rs232Settings serial;
        serial.baud_rate = c.baud_rate;
        serial.byte_size = c.byte_size;
        serial.parity = c.parity;
        serial.stop_bits = c.stop_bits;
        // An empty text means the line is fast enough.
        EXPECT_EQ(!SlowLineProblem(serial).empty(), c.slow)
            << c.baud_rate << " " << c.byte_size << c.parity << c.stop_bits;
    }
}

TEST(UdevRule, TheShippedRuleTakesTheConfiguredIds) {
    const std::string rule = UdevRuleFor(0x04D8, 0x00DF);
    const std::optional<UdevRuleIds> ids = RuleIds(rule);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->vendor_id, 0x04D8);
    EXPECT_EQ(ids->product_id, 0x00DF);
    // Ids are written as four lower-case hex digits with leading zeros, so 0x00DF must appear as
    // 00df.
    EXPECT_NE(rule.find("ATTRS{idVendor}==\"04d8\", ATTRS{idProduct}==\"00df\""), std::string::npos) << rule;
    EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos) << rule;
    // The comments, which name the sample ids, stay as they are.
    EXPECT_NE(rule.find("# 1a2b and 3c4d stand for"), std::string::npos) << rule;
}

TEST(UdevRule, ReadsTheIdsOfTheFirstRuleLine) {
    struct Case {
        const char* text;
        std::optional<uint16_t> vendor_id;
    };
    // The ids in a comment line must be passed over. A rule lacking the product id, or with a
    // five-digit vendor id, gives no ids at all rather than half a result or a shortened number.
    const Case cases[] = {
        {"# ATTRS{idVendor}==\"1111\", ATTRS{idProduct}==\"2222\"\n"
         "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"1a2b\", ATTRS{idProduct}==\"3c4d\", MODE=\"0660\"\n",
         0x1A2B},
        {"SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"1a2b\", MODE=\"0660\"\n", std::nullopt},
        {"SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"1a2b5\", ATTRS{idProduct}==\"3c4d\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<UdevRuleIds> ids = RuleIds(c.text);
        EXPECT_EQ(ids.has_value(), c.vendor_id.has_value()) << c.text;
        if (ids && c.vendor_id) {
            EXPECT_EQ(ids->vendor_id, *c.vendor_id) << c.text;
        }
    }
}

// The rule is found in the first directory that holds it, and told apart
// from one changed by hand.
TEST(UdevRule, FindsTheInstalledRuleAndComparesItWithTheShippedOne) {
    std::string error;
    const std::unique_ptr<PrivateDirectory> directory = PrivateDirectory::Create(error);
    ASSERT_TRUE(directory) << error;
    const std::string first = directory->Path() + "/etc";
    const std::string second = directory->Path() + "/lib";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    EXPECT_FALSE(FindInstalledUdevRule({first, second}));

    // The temporary stream closes at the end of the statement, so the whole file is on hand for
    // the search that follows.
    std::ofstream(second + "/" + UDEV_RULE_FILE_NAME) << UdevRuleFor(0x1A2B, 0x3C4D);
    std::optional<InstalledUdevRule> rule = FindInstalledUdevRule({first, second});
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->path, second + "/" + UDEV_RULE_FILE_NAME);
    EXPECT_TRUE(rule->as_shipped);

    // The added comment leaves the ids readable but the text no longer equal to the shipped rule.
    // The untouched copy in the second directory must now lose to this one.
    std::ofstream(first + "/" + UDEV_RULE_FILE_NAME) << UdevRuleFor(0x1A2B, 0x3C4D) << "# mine\n";
    rule = FindInstalledUdevRule({first, second});
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->path, first + "/" + UDEV_RULE_FILE_NAME);
    ASSERT_TRUE(rule->ids);
    EXPECT_EQ(rule->ids->product_id, 0x3C4D);
    EXPECT_FALSE(rule->as_shipped);
}

TEST(DoctorVerdict, NamesTheFailuresElseTheWarnings) {
    DoctorReport report;
    report.steps.emplace_back("driver");
    EXPECT_EQ(Verdict(report), "All checks passed.");
    EXPECT_EQ(DoctorExitStatus(report), 0);
    report.steps.emplace_back("device");
    report.steps.back().Warn("also open elsewhere", "close it");
    EXPECT_EQ(Verdict(report), "All checks passed, with 1 warning: device: also open elsewhere.");
    EXPECT_EQ(DoctorExitStatus(report), 0);
    report.steps.emplace_back("pad");
    report.steps.back().Fail("Pay_Open failed", "plug it in");
    // A warning after a failure must change neither the step's status nor the problem shown in the
    // verdict.
    report.steps.back().Warn("slow", "later warnings do not hide a failure");
    report.steps.emplace_back("capture", StepStatus::Skipped);
    // The skipped step is not counted as a problem, and the device's warning is no longer
    // mentioned once a step has failed.
    EXPECT_EQ(Verdict(report), "1 problem: pad: Pay_Open failed.");
    EXPECT_EQ(report.steps.back().status, StepStatus::Skipped);
    EXPECT_EQ(DoctorExitStatus(report), 1);
}

}  // namespace
