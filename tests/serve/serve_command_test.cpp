// "tavro serve" on the command line: its options are checked before the
// driver is loaded, --origin may be given more than once, a stop during a
// capture tells the pad and exits cleanly, and the record it downloads
// names the pad.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "driver_copy.h"
#include "pty_server.h"
#include "service_fixture.h"
#include "tavro_program_run.h"

using namespace tavro_tool;

namespace {

constexpr std::chrono::seconds PROGRAM_WAIT{15};

TEST(ServeCommand, RefusesBadOptionsWithUsage) {
    struct Case {
        const char* arguments;
        const char* says;
    };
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
        {"--origin http://::::", "--origin: an origin is scheme://host[:port] with no path"},
        {"--origin http://a.com:99999", "a port from 1 to 65535, not 'http://a.com:99999'"},
        {"--allow-user tavro-no-such-user", "--allow-user: no user named 'tavro-no-such-user'"},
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

// The systemd unit stops the service with SIGTERM, a terminal with SIGINT:
// either ends the running capture with the pad's exit command, waits for the
// capture's thread and only then takes the service down (under the
// sanitizers, a handler left to run into the freed service fails the exit).
TEST(ServeCommand, AStopDuringACaptureTellsThePadAndExitsCleanly) {
    for (const int stop_signal : {SIGINT, SIGTERM}) {
        padsim::PadConfig streaming;
        streaming.repeat_signature = true;
        padsim::PtyPadServer pad(streaming);
        ASSERT_TRUE(pad.Start());
        serial_test::DriverCopy driver;
        ASSERT_TRUE(driver.WriteSerialConfig(pad.SlavePath(), 115200));
        TavroProcess serve;
        ASSERT_TRUE(serve.Start(
            {"serve", "--link", "RS232", "--port", "0", "--driver", driver.Directory() + "/" + TAVRO_DRIVER_FILE}));
        ASSERT_TRUE(serve.WaitForOutput("(Ctrl-C ends)", PROGRAM_WAIT)) << serve.Output();
        const std::string& output = serve.Output();
        const size_t port_at = output.find("http://localhost:") + 17;
        const int port = std::stoi(output.substr(port_at));
        serve_test::PadClient page(port, "http://localhost:" + std::to_string(port));
        ASSERT_NE(page.Read().find("\"ready\""), std::string::npos);
        page.SendText(R"({"op":"start","id":1})");
        ASSERT_NE(page.ReadUntil("\"points\""), "") << "the capture runs";
        ASSERT_TRUE(pad.Model().Capturing());
        serve.Signal(stop_signal);
        EXPECT_EQ(serve.Wait(PROGRAM_WAIT), 0) << strsignal(stop_signal) << ":\n" << serve.Output();
        EXPECT_NE(serve.Output().find("tavro serve: stopped"), std::string::npos) << serve.Output();
        EXPECT_FALSE(pad.Model().Capturing()) << strsignal(stop_signal) << ": the pad was told to stop";
    }
}

// The record a page downloads says what the service knows of the pad: the
// link, the port and baud rate of the configuration the driver reads, and
// the version text when the page read it on the link the capture ran on (a
// release closes the link: the next capture's pad may be another).
TEST(ServeCommand, TheRecordNamesThePad) {
    padsim::PadConfig streaming;
    streaming.repeat_signature = true;
    padsim::PtyPadServer pad(streaming);
    ASSERT_TRUE(pad.Start());
    serial_test::DriverCopy driver;
    ASSERT_TRUE(driver.WriteSerialConfig(pad.SlavePath(), 115200));
    TavroProcess serve;
    ASSERT_TRUE(serve.Start(
        {"serve", "--link", "RS232", "--port", "0", "--driver", driver.Directory() + "/" + TAVRO_DRIVER_FILE}));
    ASSERT_TRUE(serve.WaitForOutput("(Ctrl-C ends)", PROGRAM_WAIT)) << serve.Output();
    const std::string& output = serve.Output();
    const int port = std::stoi(output.substr(output.find("http://localhost:") + 17));
    serve_test::PadClient page(port, "http://localhost:" + std::to_string(port));
    ASSERT_NE(page.Read().find("\"ready\""), std::string::npos);
    const std::string port_and_rate = R"(\"serial_port\": \")" + pad.SlavePath() + R"(\", \"baud_rate\": 115200})";
    struct Case {
        const char* name;
        std::vector<std::string> before_start;  // requests, each awaited until its reply
        std::string device;                     // the record's device, as the download escapes it
    };
    const Case cases[] = {
        {"the version read first",
         {R"({"op":"version","id":"v"})"},
         R"(\"device\": {\"link\": \"RS232\", \"version_text\": \"TAVRO-SIM 1.0\", )" + port_and_rate},
        {"after a release, no version read",
         {R"({"op":"release","id":"r"})"},
         R"(\"device\": {\"link\": \"RS232\", )" + port_and_rate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& request : c.before_start) {
            page.SendText(request);
            ASSERT_NE(page.ReadUntil("\"reply\""), "");
        }
        page.SendText(R"({"op":"start","id":"s"})");
        ASSERT_NE(page.ReadUntil("\"points\""), "") << "the capture runs";
        page.SendText(R"({"op":"exit","id":"x"})");
        ASSERT_NE(page.ReadUntil(R"("op":"start")"), "");
        page.SendText(R"({"op":"export","id":"e","format":"json"})");
        const std::string reply = page.ReadUntil(R"("op":"export")");
        EXPECT_NE(reply.find(c.device), std::string::npos) << reply.substr(0, 400);
    }
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(PROGRAM_WAIT), 0) << serve.Output();
}

}  // namespace
