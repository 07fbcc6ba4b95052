// "tavro serve" on the command line: its options are checked before the
// driver is loaded, and --origin may be given more than once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "tavro_program_run.h"

using namespace tavro_tool;

namespace {

// Each case runs the program and expects exit status 2 with the given text somewhere in its
// output.
TEST(ServeCommand, RefusesBadOptionsWithUsage) {
    struct Case {
        const char* arguments;
        const char* says;
    };
    // 65536 is one past the highest port, and "80a" shows that a number with trailing text is
    // refused as a whole. In the case with two origins the first is good and the second bad, so
    // checking only one of the values would not be enough.
    const Case cases[] = {
        {"--port 65536", "--port needs a port number from 0 to 65535, not '65536'"},
        {"--port -1", "--port needs a port number from 0 to 65535, not '-1'"},
        {"--port 80a", "--port needs a port number from 0 to 65535, not '80a'"},
        {"--port ''", "--port needs a port number from 0 to 65535, not ''"},
        {"--origin https://pos.example.com/", "--origin: an origin is scheme://host[:port] with no path"},
        {"--origin pos.example.com", "--origin: an origin starts with http:// or https://"},
        {"--origin https://ok.example --origin file://x", "an origin starts with http:// or https://, not 'file://x'"},
        {"--link COM1", "--link is one of RS232|USBHID, not 'COM1'"},
        {"--bind 0.0.0.0", "unknown option '--bind'"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(RunTavroProgram(std::string("serve ") + c.arguments, output), 2) << c.arguments << ": " << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.arguments << ": " << output;
    }
}

// The values of --origin stay in the order given even with another option between them. An option
// given once is read through TextOption, whose last argument is the fallback. The option names are
// listed without their dashes.
TEST(ServeCommand, KeepsEveryValueOfARepeatedOption) {
    CommandOptions options;
    std::string error;
    ASSERT_TRUE(ParseCommandOptions({"--origin", "https://a.example", "--port", "1", "--origin", "http://b.example"},
                                    {"origin", "port"}, options, error));
    EXPECT_EQ(options.lists["origin"], (std::vector<std::string>{"https://a.example", "http://b.example"}));
    EXPECT_EQ(TextOption(options, "port", ""), "1");
}

}  // namespace
