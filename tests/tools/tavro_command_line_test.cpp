#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/result_text.h"
#include "tavro_opos.h"

using namespace tavro_tool;

namespace {

const std::vector<std::string> ALLOWED = {"seconds", "link", "svg"};

struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    bool parses;
    std::string error;  // part of the message
};

class OptionParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(OptionParsing, AcceptsOrExplains) {
    CommandOptions options;
    std::string error;
    EXPECT_EQ(ParseCommandOptions(GetParam().arguments, ALLOWED, options, error), GetParam().parses);
    // Searches for a part of the message, so the wording around it is free to change.
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionParsing,
    testing::Values(ParseCase{"Nothing", {}, true, ""},
                    ParseCase{"Pairs", {"--seconds", "3", "--svg", "a.svg"}, true, ""},
                    ParseCase{"UnknownOption", {"--png", "a.png"}, false, "unknown option '--png'"},
                    ParseCase{"MissingValue", {"--seconds"}, false, "'--seconds' needs a value"},
                    ParseCase{"StrayWord", {"3"}, false, "unexpected argument '3'"}),
    [](const testing::TestParamInfo<ParseCase>& case_info) { return std::string(case_info.param.name); });

TEST(OptionParsing, KeepsValuesAndHelp) {
    CommandOptions options;
    std::string error;
    // The word after an option is its value even when it starts with dashes. --help takes no value
    // and is accepted although ALLOWED does not list it.
    ASSERT_TRUE(ParseCommandOptions({"--svg", "--odd name.svg", "--help"}, ALLOWED, options, error));
    EXPECT_TRUE(options.help);
    EXPECT_EQ(TextOption(options, "svg", ""), "--odd name.svg") << "a value is taken as it is";
    // link was not given, so the fallback comes back.
    EXPECT_EQ(TextOption(options, "link", "RS232"), "RS232");
}

struct NumberCase {
    const char* name;
    const char* text;
    bool valid;
    double value;
};

class NumberOptions : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberOptions, TakesOnlyPositiveNumbers) {
    CommandOptions options;
    options.values["seconds"] = GetParam().text;
    // Differs from the values in the table, so a result that was never stored shows up in the
    // comparison.
    std::optional<double> value = 7.0;
    std::string error;
    EXPECT_EQ(NumberOption(options, "seconds", value, error), GetParam().valid) << GetParam().text;
    if (GetParam().valid) {
        EXPECT_EQ(value, GetParam().value);
    } else {
        EXPECT_NE(error.find("--seconds needs a positive number"), std::string::npos) << error;
    }
}

// Zero, infinity and NaN can be read as numbers but are refused, as is a number with text after
// it. The suffix function names each case, and these names have to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberOptions,
    testing::Values(NumberCase{"Fraction", "2.5", true, 2.5}, NumberCase{"Whole", "10", true, 10.0},
                    NumberCase{"Zero", "0", false, 0}, NumberCase{"Negative", "-1", false, 0},
                    NumberCase{"TrailingText", "3s", false, 0}, NumberCase{"Empty", "", false, 0},
                    NumberCase{"Infinite", "inf", false, 0}, NumberCase{"NotANumber", "nan", false, 0}),
    [](const testing::TestParamInfo<NumberCase>& case_info) { return std::string(case_info.param.name); });

// Plain decimal digits only, within the bounds.
TEST(WholeNumberOptions, TakesOnlyPlainDecimalDigitsInRange) {
    const struct {
        const char* text;
        std::optional<long> expected;
    } cases[] = {
        {"1", 1},
        {"8192", 8192},
        {"0064", 64},
        {"0", std::nullopt},
        {"8193", std::nullopt},
        {"", std::nullopt},
        {"0x100", std::nullopt},
        {"1e3", std::nullopt},
        {"64.9", std::nullopt},
        {"64.0", std::nullopt},
        {"+64", std::nullopt},
        {"-1", std::nullopt},
        {" 64", std::nullopt},
        {"64 ", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        CommandOptions options;
        options.values["width"] = c.text;
        std::optional<long> value = 512;
        EXPECT_EQ(WholeNumberOption(options, "width", 1, 8192, value), c.expected.has_value()) << c.text;
        EXPECT_EQ(value, c.expected.value_or(512)) << c.text;
    }
    CommandOptions absent;
    std::optional<long> kept = 512;
    EXPECT_TRUE(WholeNumberOption(absent, "width", 1, 8192, kept));
    EXPECT_EQ(kept, 512);
}

TEST(NumberOptions, AbsentOptionKeepsTheDefault) {
    std::optional<double> value = 7.0;
    std::string error;
    // An absent option counts as success and leaves the caller's value alone; only a value that is
    // present can be refused.
    EXPECT_TRUE(NumberOption(CommandOptions{}, "seconds", value, error));
    EXPECT_EQ(value, 7.0);
}

TEST(ChoiceOptions, TakesOnlyAChoice) {
    const std::vector<std::string> links = {"RS232", "USBHID"};
    std::string value;
    std::string error;
    // Unlike NumberOption, the default is passed in and written to value when the option is
    // absent.
    EXPECT_TRUE(ChoiceOption(CommandOptions{}, "link", links, "RS232", value, error));
    EXPECT_EQ(value, "RS232");

    CommandOptions options;
    options.values["link"] = "rs232";
    EXPECT_FALSE(ChoiceOption(options, "link", links, "RS232", value, error)) << "the case is exact";
    EXPECT_EQ(error, "--link is one of RS232|USBHID, not 'rs232'");
}

struct MeaningCase {
    uint8_t code;
    const char* meaning;
};

class ResultMeanings : public testing::TestWithParam<MeaningCase> {};

TEST_P(ResultMeanings, SaysWhatTheCodeMeans) { EXPECT_EQ(ResultMeaning(GetParam().code), GetParam().meaning); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultMeanings,
    testing::Values(
        MeaningCase{RESULT_NOT_OPEN, "no connection open"}, MeaningCase{RESULT_CAPTURE_ACTIVE, "a capture is running"},
        MeaningCase{RESULT_FAILURE, "failed"},
        MeaningCase{RESULT_PAD_E1,
                    "the pad refused (code 99): clear the pad, or unplug it and plug it in again, then try again"},
        MeaningCase{RESULT_PAD_E8,
                    "the pad refused (code 104): clear the pad, or unplug it and plug it in again, then try again"},
        MeaningCase{RESULT_PAD_0D,
                    "the pad refused (code 110): clear the pad, or unplug it and plug it in again, then try again"},
        MeaningCase{98, "unexpected result code 98"}, MeaningCase{111, "unexpected result code 111"}),
    [](const testing::TestParamInfo<MeaningCase>& case_info) { return "Code" + std::to_string(case_info.param.code); });

}  // namespace
