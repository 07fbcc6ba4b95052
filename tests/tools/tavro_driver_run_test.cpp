// The tool against the real driver library and the simulated pad on a
// pseudo-terminal: each test loads its own copy of the library from a
// private directory, so tests run side by side.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "pad/driver_library.h"
#include "pad/pad_connection.h"
#include "setup/port_use.h"
#include "files/private_directory.h"
#include "pty_server.h"
#include "pad/signature_capture.h"
#include "tavro_program_run.h"

using namespace tavro_tool;

namespace {

constexpr int BAUD_RATE = 115200;

// SetUp only works out where the configuration belongs and writes none, so a test starts with a
// missing configuration until it calls padsim::WriteSerialConfig or writes config_path itself. The
// aliases TavroPadLink, TavroCommands and TavroDemo share this class and give their tests separate
// suite names: the first loads the driver into the test process, the other two run the tool as a
// program.
class DriverRun : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        directory = PrivateDirectory::Create(error);
        ASSERT_TRUE(directory) << error;
        library_copy = (std::filesystem::path(directory->Path()) / DRIVER_FILE_NAME).string();
        std::filesystem::copy_file(TAVRO_DRIVER_FILE, library_copy);
        config_path = (std::filesystem::path(directory->Path()) / TAVRO_CONFIG_FILE_NAME).string();
    }

    // ASSERT_TRUE needs a function that returns void, so a failed load is only recorded here; the
    // caller must check the pointer before using it.
    std::unique_ptr<DriverLibrary> LoadCopy() {
        std::string error;
        std::unique_ptr<DriverLibrary> driver = DriverLibrary::Load(library_copy, error);
        EXPECT_TRUE(driver) << error;
        return driver;
    }

    std::unique_ptr<PrivateDirectory> directory;
    std::string library_copy;
    std::string config_path;
};

using TavroPadLink = DriverRun;

TEST_F(TavroPadLink, MissingConfigurationIsNamed) {
    const std::unique_ptr<DriverLibrary> driver = LoadCopy();
    ASSERT_TRUE(driver);
    std::string error;
    EXPECT_FALSE(OpenPadConnection(*driver, "RS232", error));
    EXPECT_EQ(error, "configuration file not found next to the library at " + config_path);
}

TEST_F(TavroPadLink, UnusableSerialDeviceSendsYouToTheConfiguration) {
    ASSERT_TRUE(padsim::WriteSerialConfig(directory->Path(), directory->Path() + "/no-such-tty", BAUD_RATE));
    const std::unique_ptr<DriverLibrary> driver = LoadCopy();
    ASSERT_TRUE(driver);
    std::string error;
    EXPECT_FALSE(OpenPadConnection(*driver, "RS232", error));
    EXPECT_EQ(error, "could not open the RS232 link (check the configuration at " + config_path + ")");
}

// Another process holding the port (as the driver does, with flock) is
// named: the configuration is not at fault.
TEST_F(TavroPadLink, APortInUseNamesItsHolder) {
    padsim::PtyPadServer pad;
    ASSERT_TRUE(pad.Start());
    ASSERT_TRUE(padsim::WriteSerialConfig(directory->Path(), pad.SlavePath(), BAUD_RATE));
    const std::unique_ptr<DriverLibrary> driver = LoadCopy();
    ASSERT_TRUE(driver);
    std::string holder_name;
    // The expected name is read from the kernel because the name of the test program, cut to 15
    // characters, is what the message will show.
    std::getline(std::ifstream("/proc/self/comm"), holder_name);
    // flock locks belong to the open file and not to the process, so this second open conflicts
    // with the driver's although both are in the same process. The holder found is therefore the
    // test itself, and getpid() is expected in the message.
    const int holder = open(pad.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

    std::string error;
    EXPECT_FALSE(OpenPadConnection(*driver, "RS232", error));
    EXPECT_EQ(error, "the pad is in use: " + pad.SlavePath() + " is in use by process " + std::to_string(getpid()) +
                         " (" + holder_name + ")");
    // This is the only descriptor of that open file, so closing it drops the lock. The same loaded
    // driver must then open the port, which shows that the refused attempt left nothing in the
    // way.
    close(holder);
    EXPECT_TRUE(OpenPadConnection(*driver, "RS232", error)) << error;
    // A successful open leaves the link open, so the test closes it before the pad and the driver
    // go out of scope.
    driver->Exports().pay_close();
}

// The lines follow /proc/locks: kind, process id, then major:minor:inode with the device numbers
// in hexadecimal. Inode 3 on 00:1e appears three times, and only 600 is right: 200 is a POSIX lock
// and 400, marked with an arrow, is still waiting. Process 500 holds inode 3 on another device, so
// the inode alone does not decide. No match, or an empty list, gives -1.
TEST(FlockHolder, FindsTheProcessThatHoldsTheFile) {
    const std::string locks =
        "1: POSIX  ADVISORY  WRITE 200 00:1e:3 0 EOF\n"
        "2: FLOCK  ADVISORY  WRITE 300 00:1e:4 0 EOF\n"
        "2: -> FLOCK  ADVISORY  WRITE 400 00:1e:3 0 EOF\n"
        "3: FLOCK  ADVISORY  WRITE 500 fd:01:3 0 EOF\n"
        "4: FLOCK  ADVISORY  WRITE 600 00:1e:3 0 EOF\n";
    EXPECT_EQ(FlockHolder(locks, 0x00, 0x1e, 3), 600);
    EXPECT_EQ(FlockHolder(locks, 0xfd, 0x01, 3), 500);
    EXPECT_EQ(FlockHolder(locks, 0x00, 0x1e, 4), 300);
    EXPECT_EQ(FlockHolder(locks, 0x00, 0x1e, 5), -1);
    EXPECT_EQ(FlockHolder("", 0x00, 0x1e, 3), -1);
}

TEST_F(TavroPadLink, RefusedCaptureSaysThePadsCode) {
    padsim::PadConfig pad_config;
    // 0xE8 is 232 and the message below says 104, which is 232 - 128: the code is shown without
    // its top bit.
    pad_config.refusal_codes[padsim::COMMAND_START] = 0xE8;
    padsim::PtyPadServer pad(pad_config);
    ASSERT_TRUE(pad.Start());
    ASSERT_TRUE(padsim::WriteSerialConfig(directory->Path(), pad.SlavePath(), BAUD_RATE));
    const std::unique_ptr<DriverLibrary> driver = LoadCopy();
    ASSERT_TRUE(driver);

    CaptureResult result;
    std::string error;
    EXPECT_FALSE(CaptureSignature(*driver, "RS232", CaptureLimits{30.0, std::nullopt}, result, error));
    // The first line is the tool's message and what follows is the driver's reason. Without a line
    // break substr takes the whole text, so the comparison still works.
    const size_t line_end = error.find('\n');
    EXPECT_EQ(error.substr(0, line_end),
              "the capture ended in the driver: the pad refused (code 104): clear the pad, or unplug it and plug it in "
              "again, then try again");
    // This has to stop the test, because substr with npos as its start would throw.
    ASSERT_NE(line_end, std::string::npos) << "no reason follows: " << error;
    EXPECT_EQ(error.substr(line_end).rfind("\n  reason: pad_refused: ", 0), 0u) << error;
}

using TavroCommands = DriverRun;

TEST_F(TavroCommands, VersionAndClearTalkToThePad) {
    padsim::PadConfig pad_config;
    pad_config.version_text = "TAVRO-TEST 2.7";
    padsim::PtyPadServer pad(pad_config);
    ASSERT_TRUE(pad.Start());
    ASSERT_TRUE(padsim::WriteSerialConfig(directory->Path(), pad.SlavePath(), BAUD_RATE));

    struct Case {
        const char* command;
        const char* output;
    };
    const Case cases[] = {{"version", "TAVRO-TEST 2.7\n"}, {"clear", "signature cleared\n"}};
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(RunTavroProgram(std::string(c.command) + " --driver '" + library_copy + "'", output), 0) << output;
        EXPECT_EQ(output, c.output);
    }
    // Exactly one: neither the version command nor opening and closing the link may clear the pad.
    EXPECT_EQ(pad.Model().ClearCount(), 1);
}

// Status 2 stands for a command line that is wrong in itself and 1 for a command that could not be
// carried out. The widths cover more than the range: 4294967808 is 2^32 + 512 and would become a
// valid 512 if cut to 32 bits, while 1e3, 0x100 and 64.9 are refused for their form although their
// values lie between 1 and 8192. config_path serves as a missing directory, since this test writes
// no configuration.
TEST_F(TavroCommands, FailuresExplainThemselves) {
    struct Case {
        std::string arguments;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {"version --driver '" + library_copy + "'", 1,
         "tavro: configuration file not found next to the library at " + config_path + "\n"},
        {"version --link serial", 2, "tavro: --link is one of RS232|USBHID, not 'serial'\n"},
        {"clear --link serial", 2, "tavro: --link is one of RS232|USBHID, not 'serial'\n"},
        {"version --driver /nonexistent/libTavro_OPOS.so", 1, "tavro: could not load the driver library"},
        {std::string("version --driver ") + TAVRO_INCOMPLETE_DRIVER_FILE, 1,
         "tavro: the driver library has no export Pay_GetVersion\n"},
        {"capture --seconds", 2, "tavro capture: option '--seconds' needs a value\n"},
        {"capture --idle -2", 2, "tavro: --idle needs a positive number, not '-2'\n"},
        {"capture --width 1e12", 2, "tavro: --width is 1 to 8192 pixels, not '1e12'\n"},
        {"capture --width 4294967808", 2, "tavro: --width is 1 to 8192 pixels, not '4294967808'\n"},
        {"capture --width 8192.5", 2, "tavro: --width is 1 to 8192 pixels, not '8192.5'\n"},
        {"capture --width 0.4", 2, "tavro: --width is 1 to 8192 pixels, not '0.4'\n"},
        {"capture --width 0x100", 2, "tavro: --width is 1 to 8192 pixels, not '0x100'\n"},
        {"capture --width 1e3", 2, "tavro: --width is 1 to 8192 pixels, not '1e3'\n"},
        {"capture --width 64.9", 2, "tavro: --width is 1 to 8192 pixels, not '64.9'\n"},
        {"capture --width 0", 2, "tavro: --width is 1 to 8192 pixels, not '0'\n"},
        // The files are checked before the link is opened: no configuration
        // is needed to hear of them.
        {"capture --driver '" + library_copy + "' --svg /nonexistent/signature.svg", 1,
         "tavro: cannot write /nonexistent/signature.svg (no directory /nonexistent); nothing captured\n"},
        {"capture --driver '" + library_copy + "' --json '" + directory->Path() + "'", 1,
         "tavro: cannot write " + directory->Path() + " (it is a directory); nothing captured\n"},
        {"capture --driver '" + library_copy + "' --svg '" + directory->Path() + "/a.svg' --png '" + config_path +
             "/a.png'",
         1, "tavro: cannot write " + config_path + "/a.png (no directory " + config_path + "); nothing captured\n"},
        {"capture --driver '" + library_copy + "' --svg /dev/full --png '" + directory->Path() + "/a.png'", 1,
         "tavro: cannot write /dev/full (it is not a regular file); nothing captured\n"},
        {"capture --link COM1", 2, "tavro: --link is one of RS232|USBHID, not 'COM1'\n"},
        {"capture --pen-width x", 2, "tavro: --pen-width needs a positive number, not 'x'\n"},
        {"capture --require dots=3", 2,
         "tavro: --require is default or points=N,strokes=N,extent=N,duration=MS, not 'dots=3'\n"},
        {"verify a.json b.json", 2, "tavro verify: unexpected argument 'b.json'\n"},
        {"demo --seconds 0", 2, "tavro: --seconds needs a positive number, not '0'\n"},
        {"sign", 2, "tavro: unknown command 'sign'\n"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(RunTavroProgram(c.arguments, output), c.status) << c.arguments;
        // Only the beginning is compared, because some entries stop short, such as the load
        // failure, which leaves out what follows it.
        EXPECT_EQ(output.rfind(c.output, 0), 0u) << c.arguments << " gave: " << output;
    }
}

// Each command that meets a broken setup says the driver's reason after its
// own message, with its exit status as before: no configuration beside the
// driver's copy, one that names a port that is not there, one whose link
// lacks its settings, a pad that does not answer, a pad that refuses the
// command.
TEST_F(TavroCommands, FailuresEndWithTheDriversReason) {
    enum class Setup { NoConfiguration, MissingPort, NoSetting, SilentPad, RefusingPad };
    const std::string driver = " --driver '" + library_copy + "'";
    // devices and config also look in a system directory; an empty one keeps the machine's own
    // configuration out of the result.
    const std::string empty_system_directory = directory->Path() + "/etc";
    std::filesystem::create_directories(empty_system_directory);
    const std::string system = " --system-config-dir '" + empty_system_directory + "'";
    struct Case {
        std::string arguments;
        Setup setup;
        int status;
        std::string says;
    };
    // The status does not follow from the reason alone: version, clear and capture fail with 1,
    // devices still lists and gives 0, and config --show gives 1 without a file but 0 for one that
    // lacks a setting. The leading line break in the first group requires the reason to start a
    // line of its own.
    const Case cases[] = {
        {"version" + driver, Setup::NoConfiguration, 1, "\n  reason: config_missing: "},
        {"version" + driver, Setup::MissingPort, 1, "\n  reason: port_missing: "},
        {"version" + driver, Setup::SilentPad, 1, "\n  reason: no_answer: "},
        {"clear" + driver, Setup::NoConfiguration, 1, "\n  reason: config_missing: "},
        {"clear" + driver, Setup::MissingPort, 1, "\n  reason: port_missing: "},
        {"clear" + driver, Setup::RefusingPad, 1, "\n  reason: pad_refused: "},
        {"capture --seconds 5" + driver, Setup::NoConfiguration, 1, "\n  reason: config_missing: "},
        {"capture --seconds 5" + driver, Setup::MissingPort, 1, "\n  reason: port_missing: "},
        {"capture --seconds 5" + driver, Setup::RefusingPad, 1, "\n  reason: pad_refused: "},
        {"devices" + driver + system, Setup::NoConfiguration, 0,
         "tavro: the driver does not open RS232: config_missing: "},
        {"devices" + driver + system, Setup::MissingPort, 0, "tavro: the driver does not open RS232: port_missing: "},
        {"config --show" + driver + system, Setup::NoConfiguration, 1,
         "tavro: the driver does not open RS232: config_missing: "},
        {"config --show" + driver + system, Setup::NoSetting, 0,
         "tavro: the driver does not open RS232: config_no_setting: "},
    };
    for (const Case& c : cases) {
        padsim::PadConfig pad_config;
        pad_config.silent = c.setup == Setup::SilentPad;
        // Both refusals are set for each case but matter only where the configuration leads to
        // this pad and the command reaches it, as with RefusingPad.
        pad_config.refusal_codes[padsim::COMMAND_START] = 0xE8;
        pad_config.refusal_codes[padsim::COMMAND_CLEAR] = 0xEC;
        padsim::PtyPadServer pad(pad_config);
        ASSERT_TRUE(pad.Start());
        // The cases share one directory, so the configuration of the case before has to go.
        // Removing a file that is not there is no error, and NoConfiguration needs nothing more.
        std::filesystem::remove(config_path);
        if (c.setup == Setup::SilentPad || c.setup == Setup::RefusingPad) {
            ASSERT_TRUE(padsim::WriteSerialConfig(directory->Path(), pad.SlavePath(), BAUD_RATE));
        } else if (c.setup == Setup::MissingPort) {
            ASSERT_TRUE(padsim::WriteSerialConfig(directory->Path(), directory->Path() + "/no-such-tty", BAUD_RATE));
        } else if (c.setup == Setup::NoSetting) {
            std::ofstream(config_path) << "<Interface><RS232 BaudRate=\"9600\"/></Interface>";
        }
        std::string output;
        EXPECT_EQ(RunTavroProgram(c.arguments, output), c.status) << c.arguments << ": " << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.arguments << " gave: " << output;
    }
}

// Ctrl-C, a stop from kill or a service manager, and a closed terminal
// each end the capture the same way: the pad is told to stop and the
// files are written.
TEST_F(TavroCommands, EndingSignalsEndTheCaptureAndWriteTheFiles) {
    padsim::PadConfig pad_config;
    // The samples form one unbroken line from (0,0) to (499,499); with i below 500 neither
    // remainder wraps. There is no pen-up, and the signature repeats, so the pad still has points
    // to send when the signal comes.
    for (int i = 0; i < 500; ++i) {
        pad_config.signature.push_back({true, static_cast<uint16_t>(i % 1024), static_cast<uint16_t>(i % 512)});
    }
    pad_config.repeat_signature = true;
    const std::pair<int, const char*> signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [number, name] : signals) {
        // A new pad has a new path, so the configuration is written again, and a file name per
        // signal keeps one round's output from satisfying the next.
        padsim::PtyPadServer pad(pad_config);
        ASSERT_TRUE(pad.Start());
        ASSERT_TRUE(padsim::WriteSerialConfig(directory->Path(), pad.SlavePath(), BAUD_RATE));
        const std::string json = directory->Path() + "/" + name + ".json";
        TavroProcess tavro;
        ASSERT_TRUE(tavro.Start({"capture", "--driver", library_copy, "--json", json}));
        ASSERT_TRUE(tavro.WaitForOutput("capturing over RS232", std::chrono::seconds(10))) << tavro.Output();
        // The tool's message does not prove that the pad has taken the start command, so the pad
        // is asked too, 1000 times 10 ms apart, about 10 seconds at most. A signal sent earlier
        // would test a capture that has not begun.
        for (int wait = 0; wait < 1000 && !pad.Model().Capturing(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(pad.Model().Capturing()) << name;

        tavro.Signal(number);
        // Status 0 shows that the signal was handled; by default each of the three would kill the
        // process.
        EXPECT_EQ(tavro.Wait(std::chrono::seconds(10)), 0) << name << ":\n" << tavro.Output();
        EXPECT_FALSE(pad.Model().Capturing()) << name << ": the pad was told to stop";
        EXPECT_NE(tavro.Output().find("wrote " + json), std::string::npos) << name << ":\n" << tavro.Output();
        std::ifstream file(json);
        const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The second bracket opens the first point, so an empty list does not pass.
        EXPECT_NE(written.find("\"points\": [["), std::string::npos) << name << ": points were captured";
    }
}

// A reader of the progress that goes away (tavro capture | head -c1) ends
// the capture as a closed terminal does: the pad is told to stop and the
// file is written.
TEST_F(TavroCommands, AClosedOutputEndsTheCaptureAndWritesTheFiles) {
    padsim::PadConfig pad_config;
    for (int i = 0; i < 500; ++i) {
        pad_config.signature.push_back({true, static_cast<uint16_t>(i % 1024), static_cast<uint16_t>(i % 512)});
    }
    pad_config.repeat_signature = true;
    padsim::PtyPadServer pad(pad_config);
    ASSERT_TRUE(pad.Start());
    ASSERT_TRUE(padsim::WriteSerialConfig(directory->Path(), pad.SlavePath(), BAUD_RATE));
    const std::string svg = directory->Path() + "/closed.svg";
    TavroProcess tavro;
    ASSERT_TRUE(tavro.Start({"capture", "--driver", library_copy, "--svg", svg}));
    ASSERT_TRUE(tavro.WaitForOutput("capturing over RS232", std::chrono::seconds(10))) << tavro.Output();
    for (int wait = 0; wait < 1000 && !pad.Model().Capturing(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(pad.Model().Capturing());

    // Done only once the pad is capturing, as with the signals. From here the tool's progress has
    // no reader, so the pad's state, the exit status and the file are all there is to check.
    tavro.CloseOutput();
    EXPECT_EQ(tavro.Wait(std::chrono::seconds(10)), 0);
    EXPECT_FALSE(pad.Model().Capturing()) << "the pad was told to stop";
    std::ifstream file(svg);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("<path d=\"M"), std::string::npos) << "points were captured";
}

// Points in the SVG's paths: each "M" or "L" is one.
size_t PointsInSvg(const std::string& svg) {
    std::istringstream words(svg);
    size_t points = 0;
    // Splitting at spaces relies on each command letter standing apart from its numbers: d="M 1 2
    // L 3 4" gives the words d="M and L once each, so 2 points.
    for (std::string word; words >> word;) {
        points += (word == "d=\"M" || word == "L") ? 1 : 0;
    }
    return points;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

using TavroDemo = DriverRun;

TEST_F(TavroDemo, DrawsTheWholeSampleSignature) {
    const std::filesystem::path out = std::filesystem::path(directory->Path()) / "out";
    std::string output;
    // The test does not create the out directory and gives neither a driver nor a configuration,
    // so the demo has to manage by itself.
    ASSERT_EQ(RunTavroProgram("demo --out '" + out.string() + "'", output), 0) << output;

    const std::string svg_path = (out / "signature.svg").string();
    const std::string png_path = (out / "signature.png").string();
    EXPECT_NE(output.find("wrote " + svg_path), std::string::npos) << output;
    EXPECT_NE(output.find("wrote " + png_path), std::string::npos) << output;
    // file_size throws for a missing file, so existence is asserted first.
    ASSERT_TRUE(std::filesystem::exists(png_path));
    EXPECT_GT(std::filesystem::file_size(png_path), 0u);

    size_t strokes = 0;
    size_t points = 0;
    bool pen_down = false;
    // A stroke is counted when the pen goes from down to up: down, down, up, up makes 1 stroke and
    // 2 points. A last stroke without a pen-up would not be counted, so the sample has to end with
    // the pen up.
    for (const padsim::PenSample& sample : padsim::BuiltInSignature()) {
        strokes += pen_down && !sample.pen_down ? 1 : 0;
        points += sample.pen_down ? 1 : 0;
        pen_down = sample.pen_down;
    }
    std::ifstream file(svg_path);
    const std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Occurrences(svg, "<path "), strokes) << svg;
    EXPECT_EQ(PointsInSvg(svg), points) << "every point of the sample arrives";
}

}  // namespace
