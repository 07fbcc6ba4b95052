// What TAVRO_LOG and TAVRO_LOG_LEVEL ask for: no trace unless TAVRO_LOG
// names where to write, the frames level unless another is named, and a
// level name that names none reported rather than taken for one.

#include "trace/trace_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace tavro::trace {
namespace {

// Feeds pairs of variable values to ReadSettings and compares the level, the target and the
// unknown level name that come back. The values are passed in as optional strings, so a row can
// tell a variable that is not set (nullopt) from one set to nothing, and these tests need no
// change to the environment. The body of the TEST_P runs once for each row of SETTINGS_CASES, and
// a last test takes the level names there and back.
struct SettingsCase {
    // Becomes part of the gtest name, so it must be unique among the rows and hold only letters,
    // digits and underscores.
    const char* name;
    std::optional<std::string> log;
    std::optional<std::string> log_level;
    Level level;
    std::string target;
    // The level text just as it was given when it names no level, otherwise nullopt.
    std::optional<std::string> unknown_level;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SettingsCase.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class TraceSettingsTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(TraceSettingsTest, ReadsTheVariables) {
    const SettingsCase& c = GetParam();
    const Settings settings = ReadSettings(c.log, c.log_level);
    // The level alone tells whether to trace: the OffByName row has Level::Off and still keeps its
    // target.
    EXPECT_EQ(settings.level, c.level);
    EXPECT_EQ(settings.target, c.target);
    EXPECT_EQ(settings.unknown_level, c.unknown_level);
}

// clang-format off
const SettingsCase SETTINGS_CASES[] = {
    {"NothingSet",           std::nullopt, std::nullopt, Level::Off,    "",            std::nullopt},
    {"LevelWithoutLog",      std::nullopt, "pen",        Level::Off,    "",            std::nullopt},
    {"EmptyLog",             "",           "pen",        Level::Off,    "",            std::nullopt},
    {"LogAloneIsFrames",     "stderr",     std::nullopt, Level::Frames, "stderr",      std::nullopt},
    {"EmptyLevelIsFrames",   "syslog",     "",           Level::Frames, "syslog",      std::nullopt},
    {"Error",                "/tmp/t.log", "error",      Level::Error,  "/tmp/t.log",  std::nullopt},
    {"Info",                 "/tmp/t.log", "info",       Level::Info,   "/tmp/t.log",  std::nullopt},
    {"Frames",               "/tmp/t.log", "frames",     Level::Frames, "/tmp/t.log",  std::nullopt},
    {"Pen",                  "/tmp/t.log", "pen",        Level::Pen,    "/tmp/t.log",  std::nullopt},
    {"OffByName",            "/tmp/t.log", "off",        Level::Off,    "/tmp/t.log",  std::nullopt},
    {"AnyCase",              "stderr",     "PeN",        Level::Pen,    "stderr",      std::nullopt},
    {"UnknownIsFrames",      "stderr",     "verbose",    Level::Frames, "stderr",      "verbose"},
    {"LongerThanAName",      "stderr",     "pens",       Level::Frames, "stderr",      "pens"},
    {"ShorterThanAName",     "stderr",     "pe",         Level::Frames, "stderr",      "pe"},
    {"NumberIsNoLevel",      "stderr",     "4",          Level::Frames, "stderr",      "4"},
    {"PathWithSpaces",       "C:\\My Logs\\t.log", "info", Level::Info, "C:\\My Logs\\t.log", std::nullopt},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Variables, TraceSettingsTest, testing::ValuesIn(SETTINGS_CASES),
                         [](const testing::TestParamInfo<SettingsCase>& param_info) { return param_info.param.name; });

TEST(TraceLevelNames, EachLevelParsesFromItsName) {
    // The levels are listed by hand, so a new one is tested only once it is added here.
    for (const Level level : {Level::Off, Level::Error, Level::Info, Level::Frames, Level::Pen}) {
        EXPECT_EQ(ParseLevel(LevelName(level)), level) << LevelName(level);
    }
}

}  // namespace
}  // namespace tavro::trace
