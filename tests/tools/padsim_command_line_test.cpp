/*
 * Checks how the pad simulator's arguments become its options. One test sets nearly everything in
 * a single command line, one pins a default, one feeds in arguments that must be turned down with
 * a message, and one holds the help text to the list of options. Parsing works on a plain vector
 * of strings, so no process has to be started.
 */
#include <gtest/gtest.h>

#include "command_line.h"

namespace padsim {
namespace {

// --help is left out, and options.help must stay false. The version text holds a space to show
// that an argument is taken whole.
TEST(CommandLine, ReadsEveryOption) {
    // clang-format off
    const std::vector<std::string> arguments = {
        "--serial",      "--write-config", "/tmp/x",   "--baud",    "19200",        "--version-text", "V 2",
        "--rate",        "50",             "--repeat", "--refuse",  "start=E1",     "--refuse",       "0x19=0D",
        "--silent",      "--split",        "3",        "--gap",     "10",           "--damage-checks",
        "--overlong",    "600",            "--invalid-every",       "7",            "--lone-ack",
        "--recording",   "sig.txt",        "--unpaced"};
    // clang-format on
    ProgramOptions options;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(arguments, options, error)) << error;
    EXPECT_EQ(options.mode, ServeMode::Serial);
    EXPECT_EQ(options.config_directory, "/tmp/x");
    EXPECT_EQ(options.baud_rate, 19200);
    EXPECT_EQ(options.pad.version_text, "V 2");
    EXPECT_EQ(options.pad.reports_per_second, 50);
    EXPECT_TRUE(options.pad.repeat_signature);
    // A command may be given by name or by hexadecimal number, and --refuse may be repeated:
    // start=E1 and 0x19=0D add two entries, the second under COMMAND_CLEAR.
    EXPECT_EQ(options.pad.refusal_codes, (std::map<uint8_t, uint8_t>{{COMMAND_START, 0xE1}, {COMMAND_CLEAR, 0x0D}}));
    EXPECT_TRUE(options.pad.silent);
    EXPECT_EQ(options.serve.reply_piece_size, 3);
    EXPECT_EQ(options.serve.piece_gap_ms, 10);
    EXPECT_TRUE(options.pad.damage_check_bytes);
    EXPECT_EQ(options.pad.overlong_reply_bytes, 600);
    EXPECT_EQ(options.pad.invalid_report_every, 7);
    EXPECT_TRUE(options.pad.lone_ack);
    EXPECT_EQ(options.recording_path, "sig.txt");
    EXPECT_FALSE(options.serve.paced);
    EXPECT_FALSE(options.help);
}

TEST(CommandLine, PacesTheLineUnlessToldNot) {
    ProgramOptions options;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--serial"}, options, error)) << error;
    EXPECT_TRUE(options.serve.paced);
}

// Among the cases are a missing value, a number with text after it (2x), a code too big for one
// byte (1FF), an unknown and an empty command name, an empty directory and a word without dashes.
TEST(CommandLine, RejectsBadArguments) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},           {"--baud"},          {"--baud", "fast"},     {"--rate", "0"},
        {"--rate", "-5"},      {"--split", "2x"},   {"--refuse", "start"},  {"--refuse", "start=1FF"},
        {"--refuse", "go=E1"}, {"--refuse", "=E1"}, {"--write-config", ""}, {"serial"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        ProgramOptions options;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(arguments, options, error));
        // A refusal must also say something, since the message is what the user gets.
        EXPECT_FALSE(error.empty());
    }
}

// The list is kept by hand, so a new option has to be added here to be covered.
TEST(CommandLine, HelpNamesEveryOption) {
    const std::string usage = UsageText();
    for (const char* name : {"--serial", "--write-config", "--baud", "--version-text", "--rate", "--recording",
                             "--repeat", "--refuse", "--silent", "--split", "--gap", "--damage-checks", "--overlong",
                             "--invalid-every", "--lone-ack", "--unpaced", "--help"}) {
        EXPECT_NE(usage.find(name), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace padsim
